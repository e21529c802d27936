// The X server the test's own application is connected to (Xvfb in the desktop tests).
#pragma once

#include "XcbTestSupport.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace stillwick::test {

// Runs xdotool, which types and clicks on the X server as a person does.
inline void xdotool(const QStringList &arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0)
        << arguments.join(u' ').toStdString();
}

// What the keyboard and the mouse do to the app's windows, seen before anything in them sees it: each key as
// it reaches its window, and each time a prompt's window takes the keys. Installed after the
// windows' own filters, it runs before them.
class KeyboardWatch : public QObject {
public:
    KeyboardWatch() { qApp->installEventFilter(this); }
    // Runs before the filters installed since, as a new prompt's.
    void comeFirst()
    {
        qApp->removeEventFilter(this);
        qApp->installEventFilter(this);
    }
    int pressesTo(const QWindow *window) const { return int(presses.count(window)); }

    // The window each press went to, in order.
    QList<const QObject *> presses;
    int releases = 0;
    int mouseReleases = 0;
    // The overlay windows that took the keyboard, in order; those gone since read null.
    QList<QPointer<QWidget>> activated;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key from the keyboard comes to its window's QWindow first.
        if (event->spontaneous() && watched->isWindowType()) {
            if (event->type() == QEvent::KeyPress)
                presses.append(watched);
            else if (event->type() == QEvent::KeyRelease)
                ++releases;
            else if (event->type() == QEvent::MouseButtonRelease)
                ++mouseReleases;
        }
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType() &&
            watched->objectName() == QStringLiteral("overlayWindow"))
            activated.append(static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace stillwick::test
