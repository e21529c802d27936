// A form page in its scroll area: it settles after a change, then rests, and every row it shows
// has its room at the page's width.
#include "FormTestSupport.h"
#include "GuiTestSupport.h"
#include "views/common/FormParts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

QString sentences(int count)
{
    return QStringLiteral("Focus and breaks chain on their own, one after the other. ")
        .repeated(count)
        .trimmed();
}

// Built as the setup screens build theirs: sections of a form with wrapped texts in a field, across
// a whole row and under a section, and a row that shows later; and a wrapped text held to one
// line, which can never have the height its width needs.
class FormPageTest : public ::testing::Test {
protected:
    FormPageTest()
    {
        useFixedLook();
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        outer->addWidget(scroll);
        auto *page = new FormPage(scroll);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(16);

        QGroupBox *first = FormParts::section(QStringLiteral("First"), QStringLiteral("first"), &rows);
        rows->addRow(QStringLiteral("Always"), wrapped(QStringLiteral("always"), sentences(2)));
        later = wrapped(QStringLiteral("later"), sentences(3));
        rows->addRow(QStringLiteral("Later"), later);
        rows->setRowVisible(later, false);
        rows->addRow(wrapped(QStringLiteral("across"), sentences(2)));
        column->addWidget(FormParts::withFooter(first, nullptr, sentences(2)));

        QFormLayout *choices = nullptr;
        column->addWidget(FormParts::section(QStringLiteral("Second"), QStringLiteral("second"), &choices));
        for (int i = 0; i < 6; ++i)
            choices->addRow(QStringLiteral("Choice %1").arg(i), new QCheckBox(QStringLiteral("On")));
        keptShort = wrapped(QStringLiteral("keptShort"), sentences(4));
        keptShort->setMaximumHeight(keptShort->fontMetrics().lineSpacing());
        choices->addRow(QStringLiteral("Short"), keptShort);
        column->addStretch(1);
        FormParts::shareLabelColumn({rows, choices});
    }

    static QLabel *wrapped(const QString &name, const QString &text)
    {
        QLabel *label = FormParts::label(text, FontRole::body, ColorRole::primary, true);
        label->setObjectName(name);
        return label;
    }

    QWidget window;
    QScrollArea *scroll;
    QFormLayout *rows = nullptr;
    QLabel *later;
    QLabel *keptShort;
};

// Each change in turn: the page settles in a few turns of the loop and then rests, with every row
// whole at its new width but the one that never can be, the scroll bar there only while the page
// is taller than its window.
TEST_F(FormPageTest, SettlesAfterEachChangeWithEveryRowWhole)
{
    const struct {
        const char *change;
        std::function<void()> apply;
        bool scrolls;
    } steps[] = {
        {"shown tall enough for every row",
         [&] {
             window.resize(480, 1000);
             window.show();
         },
         false},
        {"a row shown", [&] { rows->setRowVisible(later, true); }, false},
        {"a wrapped text grown", [&] { later->setText(sentences(7)); }, false},
        {"narrowed", [&] { window.resize(340, 1000); }, false},
        {"shortened: the scroll bar comes", [&] { window.resize(340, 320); }, true},
        {"the row hidden", [&] { rows->setRowVisible(later, false); }, true},
        {"the row shown again", [&] { rows->setRowVisible(later, true); }, true},
        {"widened under the scroll bar", [&] { window.resize(620, 320); }, true},
        {"a wrapped text shrunk", [&] { later->setText(sentences(1)); }, true},
        {"heightened: the scroll bar goes", [&] { window.resize(620, 1000); }, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        expectComesToRest();
        expectNothingCutOff(scroll, {keptShort});
        EXPECT_LT(keptShort->height(), keptShort->heightForWidth(keptShort->width())) << "it is cut";
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), step.scrolls);
    }
}

} // namespace
