#pragma once

#include <QColor>
#include <QPalette>

namespace stillwick::test {

// A palette as a KDE desktop hands it to the app, light or dark (Breeze's colours). The desktop
// names no placeholder colour, so it is Qt's own default, black at half; `placeholder` sets one.
inline QPalette desktopPalette(bool dark, const QColor &placeholder = QColor(0, 0, 0, 128))
{
    const QColor window = dark ? QColor(32, 35, 38) : QColor(239, 240, 241);
    const QColor base = dark ? QColor(20, 22, 24) : QColor(255, 255, 255);
    const QColor alternateBase = dark ? QColor(29, 31, 34) : QColor(247, 247, 247);
    const QColor button = dark ? QColor(41, 44, 48) : QColor(252, 252, 252);
    const QColor text = dark ? QColor(252, 252, 252) : QColor(35, 38, 41);
    const QColor disabledText = dark ? QColor(110, 113, 116) : QColor(160, 162, 164);
    QPalette palette(button, window);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor shown = group == QPalette::Disabled ? disabledText : text;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, alternateBase);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::WindowText, shown);
        palette.setColor(group, QPalette::Text, shown);
        palette.setColor(group, QPalette::ButtonText, shown);
        palette.setColor(group, QPalette::Highlight, QColor(61, 174, 233));
        palette.setColor(group, QPalette::HighlightedText,
                         dark ? QColor(252, 252, 252) : QColor(255, 255, 255));
        palette.setColor(group, QPalette::PlaceholderText, placeholder);
    }
    return palette;
}

} // namespace stillwick::test
