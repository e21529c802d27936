#pragma once

#include "KeyboardFocus.h"
#include "ManualAnimationDriver.h"
#include "ViewsTestSupport.h"
#include "views/common/Keyboard.h"
#include "views/common/Motion.h"
#include "views/common/Theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

namespace stillwick::test {

// The fixed look of captures, light unless asked, with animations off, the app's keyboard
// behaviour, and the pointer as the last thing used: keys pressed by a test before would leave
// focus marks on screen.
inline void useFixedLook(bool dark = false)
{
    Theme::installFixed(dark);
    Keyboard::install();
    Motion::setEnabled(false);
    usePointer();
}

// Saves a picture of the widget under the build folder, for people to look at.
inline void savePicture(QWidget *widget, const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// What Qt draws of a button's, an action's or a menu's text, where it reads mnemonics: "&&" as
// "&", and a lone "&" not at all (the character after it is underlined and makes an Alt shortcut).
inline QString drawnText(const QString &text)
{
    QString drawn;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        drawn.append(text.at(i));
    }
    return drawn;
}

// How far apart two colours are: the sum of their channels' differences, alpha aside.
inline int colorDistance(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// How many pixels of the image are close to `color` (alpha ignored below 64).
inline int pixelsNear(const QImage &image, const QColor &color, int tolerance = 40)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 64)
                continue;
            if (colorDistance(c, color) <= tolerance)
                ++count;
        }
    }
    return count;
}

// Whether a picture shows the mark of the keys on a list's row: the accent's ring just inside
// `row`, on its left edge and along its top. A row out of the picture shows none.
inline bool markedRow(const QImage &picture, const QRect &row, const QColor &accent)
{
    const QPoint left(row.left() + 1, row.center().y());
    const QPoint top(row.center().x(), row.top() + 1);
    return picture.rect().contains(left) && picture.rect().contains(top) &&
           picture.pixelColor(left) == accent && picture.pixelColor(top) == accent;
}

} // namespace stillwick::test
