// The page keys move a page by one screenful or to its ends, whichever control on the page or
// beside it has the focus, and they never change a picker's or a stepper's value.
#include "FormTestSupport.h"
#include "GuiTestSupport.h"
#include "WheelTestSupport.h"
#include "views/common/FormParts.h"
#include "views/common/PageKeys.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// A screen: a header's button beside its page, and on the page a button, a text field, a picker
// and a stepper above tall texts.
class PageKeysTest : public ::testing::Test {
protected:
    PageKeysTest()
    {
        useFixedLook();
        auto *column = new QVBoxLayout(&screen);
        header = new QPushButton(QStringLiteral("Header"));
        header->setObjectName(QStringLiteral("header"));
        column->addWidget(header);
        page = new QScrollArea;
        page->setObjectName(QStringLiteral("page"));
        page->setWidgetResizable(true);
        page->setFocusPolicy(Qt::NoFocus);
        column->addWidget(page, 1);
        auto *content = new QWidget;
        auto *rows = new QVBoxLayout(content);
        button = new QPushButton(QStringLiteral("Button"));
        button->setObjectName(QStringLiteral("button"));
        rows->addWidget(button);
        field = new QLineEdit(QStringLiteral("Text"));
        field->setObjectName(QStringLiteral("field"));
        rows->addWidget(field);
        picker = new QComboBox;
        picker->setObjectName(QStringLiteral("picker"));
        picker->addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
        picker->setCurrentIndex(1);
        rows->addWidget(picker);
        stepper = new QSpinBox;
        stepper->setObjectName(QStringLiteral("stepper"));
        stepper->setRange(0, 100);
        stepper->setValue(50);
        rows->addWidget(stepper);
        // As the app's forms set up theirs.
        FormParts::keepValueFromPage(picker);
        FormParts::keepValueFromPage(stepper);
        for (int i = 0; i < 8; ++i) {
            auto *text = new QLabel(QStringLiteral("…"));
            text->setFixedHeight(120);
            rows->addWidget(text);
        }
        page->setWidget(content);
        PageKeys::scrollFrom(&screen);
        screen.resize(300, 320);
        screen.show();
        screen.activateWindow();
        QApplication::setActiveWindow(&screen);
        settle();
    }
    ~PageKeysTest() override { usePointer(); }

    QWidget screen;
    QPushButton *header, *button;
    QScrollArea *page;
    QLineEdit *field;
    QComboBox *picker;
    QSpinBox *stepper;
};

// Each key moves the page once: Page Down by one page step, Page Up back by one, End and Home to
// the ends, from the header beside the page as from the controls on it. The picker and the
// stepper keep their values; a text field keeps Home and End for its caret.
TEST_F(PageKeysTest, OneKeyMovesThePageOnceFromEveryControl)
{
    QScrollBar *bar = page->verticalScrollBar();
    const int step = bar->pageStep();
    ASSERT_GT(bar->maximum(), 2 * step) << "room for more than two pages down";
    const struct {
        QWidget *control;
        bool text;
    } controls[] = {{header, false}, {button, false}, {field, true}, {picker, false}, {stepper, false}};
    const struct {
        Qt::Key key;
        int from, to;
    } presses[] = {
        {Qt::Key_PageDown, 0, step},
        {Qt::Key_PageDown, step, 2 * step},
        {Qt::Key_PageUp, 2 * step, step},
        {Qt::Key_End, step, bar->maximum()},
        {Qt::Key_PageDown, bar->maximum(), bar->maximum()},
        {Qt::Key_Home, bar->maximum(), 0},
    };
    for (const auto &c : controls) {
        SCOPED_TRACE(describe(c.control));
        ASSERT_TRUE(tabTo(c.control));
        const QString value = shownValue(c.control);
        for (const auto &p : presses) {
            SCOPED_TRACE(QKeySequence(p.key).toString().toStdString());
            bar->setValue(p.from);
            pressKey(p.key);
            settle();
            const bool caret = c.text && (p.key == Qt::Key_Home || p.key == Qt::Key_End);
            EXPECT_EQ(bar->value(), caret ? p.from : p.to);
            if (caret) {
                auto *text = qobject_cast<QLineEdit *>(c.control);
                text = text ? text : c.control->findChild<QLineEdit *>();
                EXPECT_EQ(text->cursorPosition() == 0, p.key == Qt::Key_Home);
            }
            EXPECT_EQ(shownValue(c.control), value);
        }
        EXPECT_EQ(QApplication::focusWidget(), c.control);
    }
}

// An open picker's list has the keys itself: End goes to its last item, and the page stays.
TEST_F(PageKeysTest, AnOpenPickersListKeepsThePageKeys)
{
    ASSERT_TRUE(tabTo(picker));
    QScrollBar *bar = page->verticalScrollBar();
    bar->setValue(0);
    picker->showPopup();
    settle();
    QAbstractItemView *list = picker->view();
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_End);
    settle();
    EXPECT_EQ(list->currentIndex().row(), picker->count() - 1);
    EXPECT_EQ(bar->value(), 0);
    picker->hidePopup();
    settle();
}

// A picker and a stepper of Qt's own, outside the app's forms, keep Qt's page keys, even on a
// page with the keys of a screen: the rule is the forms', set on their controls.
TEST_F(PageKeysTest, QtsOwnPickersAndSteppersKeepQtsPageKeys)
{
    auto *plainPicker = new QComboBox;
    plainPicker->addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
    auto *plainStepper = new QSpinBox;
    plainStepper->setRange(0, 100);
    page->widget()->layout()->addWidget(plainPicker);
    page->widget()->layout()->addWidget(plainStepper);
    settle();
    const struct {
        QWidget *control;
        Qt::Key key;
        QString before, after;
    } presses[] = {
        {plainPicker, Qt::Key_End, QStringLiteral("One#0"), QStringLiteral("Three#2")},
        {plainPicker, Qt::Key_Home, QStringLiteral("Three#2"), QStringLiteral("One#0")},
        {plainPicker, Qt::Key_PageDown, QStringLiteral("One#0"), QStringLiteral("Two#1")},
        {plainStepper, Qt::Key_PageUp, QStringLiteral("50"), QStringLiteral("60")},
        {plainStepper, Qt::Key_PageDown, QStringLiteral("50"), QStringLiteral("40")},
    };
    for (const auto &p : presses) {
        SCOPED_TRACE(describe(p.control) + ", " + QKeySequence(p.key).toString().toStdString());
        if (p.control == plainStepper)
            plainStepper->setValue(p.before.toInt());
        else
            plainPicker->setCurrentText(p.before.section(QLatin1Char('#'), 0, 0));
        ASSERT_EQ(shownValue(p.control), p.before);
        p.control->setFocus(Qt::TabFocusReason);
        pressKey(p.key);
        settle();
        EXPECT_EQ(shownValue(p.control), p.after);
    }
}

} // namespace
