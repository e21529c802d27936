// The placeholder of a field with no other label reads on its field in every palette, measured
// on the pixels the field paints: the planner sign-in's Email and Password, the mode editor's app
// and site fields.
#include "DesktopPalettes.h"
#include "FormTestSupport.h"
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "views/common/Theme.h"
#include "views/modes/ModeEditorView.h"
#include "views/planner/VerdaleScreenModel.h"
#include "views/planner/VerdaleScreenView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <memory>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// The field's own colour where it paints, and its text's ink: the pixel inside its frame that
// stands out from that colour the most.
struct Painted {
    QColor field, ink;
};

Painted painted(QLineEdit *field)
{
    const QImage image = field->grab().toImage();
    const QRect inside = image.rect().adjusted(3, 3, -3, -3);
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    for (auto count = counts.cbegin(); count != counts.cend(); ++count)
        if (count.value() > counts.value(most))
            most = count.key();
    Painted result{QColor::fromRgb(most), QColor::fromRgb(most)};
    for (auto count = counts.cbegin(); count != counts.cend(); ++count) {
        const QColor c = QColor::fromRgb(count.key());
        if (Theme::contrast(c, result.field) > Theme::contrast(result.ink, result.field))
            result.ink = c;
    }
    return result;
}

// On a dark KDE palette, which names no placeholder colour and leaves Qt's default (black at
// half), the placeholders were drawn darker than their fields (11,12,13 on 20,22,24) and the
// fields looked blank. The placeholder takes its colour from the palette's text, dark or light:
// at least 3:1 on its field, and still fainter than what is typed there.
TEST(FieldPlaceholders, ReadOnTheirFieldsDarkOrLight)
{
    useFixedLook();
    const auto fixedLook = qScopeGuard([] { useFixedLook(); });
    const struct {
        const char *palette;
        QPalette colours;
        bool dark;
    } palettes[] = {
        {"KDE dark", desktopPalette(true), true},
        {"KDE dark, the placeholder black", desktopPalette(true, Qt::black), true},
        {"KDE light", desktopPalette(false), false},
        {"fixed dark", Theme::fixedPalette(true), true},
        {"fixed light", Theme::fixedPalette(false), false},
    };
    ViewsHub hub;
    for (const auto &p : palettes) {
        SCOPED_TRACE(p.palette);
        QApplication::setPalette(p.colours);
        auto signIn = std::make_unique<VerdaleScreenView>(new VerdaleScreenModel(*hub));
        signIn->resize(640, 560);
        signIn->show();
        signIn->findChild<QAbstractButton *>(QStringLiteral("passwordDisclosure"))->click();
        auto editor = std::make_unique<ModeEditorView>(mode(QStringLiteral("Work")), nullptr);
        editor->show();
        editor->findChild<QAbstractButton *>(QStringLiteral("rule/blockList"))->click();
        settle();
        const QList<QLineEdit *> fields{signIn->findChild<QLineEdit *>(QStringLiteral("emailField")),
                                        signIn->findChild<QLineEdit *>(QStringLiteral("passwordField")),
                                        editor->findChild<QLineEdit *>(QStringLiteral("bundleIDField")),
                                        editor->findChild<QLineEdit *>(QStringLiteral("siteField"))};
        for (QLineEdit *field : fields) {
            ASSERT_NE(field, nullptr);
            SCOPED_TRACE(field->objectName().toStdString());
            ASSERT_TRUE(field->isVisible() && field->text().isEmpty() && !field->placeholderText().isEmpty());
            const Painted shown = painted(field);
            EXPECT_EQ(Theme::isDark(QPalette(shown.field, shown.field)), p.dark) << "the field is drawn";
            const qreal contrast = Theme::contrast(shown.ink, shown.field);
            EXPECT_GE(contrast, 3.0) << "ink " << shown.ink.name().toStdString() << " on "
                                     << shown.field.name().toStdString();
            EXPECT_LT(contrast, Theme::contrast(field->palette().color(QPalette::Text), shown.field))
                << "fainter than typed text";
        }
    }
}

} // namespace
