// An elided button as wide as it asks to be shows its whole label: it asked for the label's width
// rounded to the pixel, and cut the label whose glyphs came to a fraction more ("Start Tea &
// stretch · 5m" read "Start Tea & stret… · 5m" on the end prompt).
#include "GuiTestSupport.h"
#include "views/common/ElidedButton.h"
#include "views/common/SymbolProvider.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace stillwick {
namespace {

TEST(ElidedButton, ShowsItsWholeLabelAtTheWidthItAsksFor)
{
    test::useFixedLook();
    const QStringList names{
        QStringLiteral("Tea & stretch"), QStringLiteral("Tea + stretch"),
        QStringLiteral("R&D"),           QStringLiteral("A && B"),
        QStringLiteral("Deep work"),     QStringLiteral("Reading"),
        QStringLiteral("Study"),         QStringLiteral("Quarterly planning and budget review"),
        QStringLiteral("Walk"),          QStringLiteral("Écriture & café")};
    for (const FontRole role : {FontRole::callout, FontRole::title3}) {
        for (const QString &name : names) {
            for (const int minutes : {5, 25, 240}) {
                const QString length = QStringLiteral(" · %1m").arg(minutes);
                const QString label = QStringLiteral("Start ") + name + length;
                ElidedButton button;
                button.setFont(Theme::font(role));
                button.setIcon(SymbolProvider::icon(QStringLiteral("play.fill"), ColorRole::primary));
                // As the chooser's Start: a prominent button, large.
                Theme::styleButton(&button, ButtonStyle::prominent, ControlSize::large, ColorRole::green);
                // Shown first with a shorter label, as when another mode was chosen: the new label
                // is cut at first, and the button then takes the width it asks for.
                button.setFullText(QStringLiteral("Start Walk") + length, length.size());
                button.resize(button.sizeHint());
                button.show();
                button.setFullText(label, length.size());
                button.resize(button.sizeHint());
                QCoreApplication::processEvents();
                EXPECT_EQ(test::drawnText(button.text()), label) << "at " << button.width() << " px";
                EXPECT_TRUE(button.toolTip().isEmpty()) << label.toStdString();
            }
        }
    }
}

} // namespace
} // namespace stillwick
