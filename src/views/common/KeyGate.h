#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class QWidget;

namespace stillwick {

class Clock;
class ClockTimer;

// Keeps keys the user meant for another window from acting in a window that takes the keyboard
// unasked, as a prompt does when it comes up while the user types elsewhere: the window's keys
// (presses, auto-repeats and releases) are swallowed until the keyboard has been still for
// `quietSeconds`, counted from when the window is shown or becomes active and again from each key
// it swallows, so that typing carried on for however long answers nothing. After that the keys go
// through. Only keys from the keyboard count: one the app sends itself was aimed by the app.
class KeyGate : public QObject {
public:
    static constexpr double quietSeconds = 1.0;

    // Guards the window that `widget` is in (then, or once it is put in one), for as long as the
    // widget lives.
    KeyGate(QWidget *widget, Clock &clock);
    ~KeyGate() override;

    // Whether keys go through now.
    bool isOpen() const { return !m_wait; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restart();

    QPointer<QWidget> m_widget;
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_wait;
};

} // namespace stillwick
