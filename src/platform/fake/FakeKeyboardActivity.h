#pragma once

#include "platform/Clock.h"
#include "platform/KeyboardActivity.h"

#include <QDateTime>

namespace stillwick {

// The user at a pretend desktop, reported as a display server would report them: keys and clicks
// only while someone watches. The display's clock is `clock`, in milliseconds since the epoch;
// it also counts how long the desktop has been still since the last key or pointer move (none
// before any). An event's stamp is read as made now, unless stamps are times: then it is the
// moment on the display's clock the event was made, as a test says.
class FakeKeyboardActivity final : public KeyboardActivity {
    Q_OBJECT
public:
    explicit FakeKeyboardActivity(Clock &clock, QObject *parent = nullptr)
        : KeyboardActivity(parent), m_clock(clock)
    {
    }

    bool seesWholeDesktop() const override { return m_wholeDesktop; }
    std::optional<double> secondsSinceInput() const override
    {
        if (!m_lastInput || !m_idleTime)
            return std::nullopt;
        return double(displayTime() - *m_lastInput) / 1000.0;
    }
    qint64 displayTime() const override { return m_clock.now().toMSecsSinceEpoch(); }
    qint64 timeOf(quint64 stamp) const override { return m_stampsAreTimes ? qint64(stamp) : displayTime(); }
    std::unique_ptr<ClockTimer> callAt(qint64 time, std::function<void()> fire) override
    {
        return m_clock.callAfter(double(qMax<qint64>(0, time - displayTime())) / 1000.0, std::move(fire));
    }

    // As a display without the means to report other applications' input.
    void setSeesWholeDesktop(bool sees) { m_wholeDesktop = sees; }
    // As a display that does not say how long it has been idle.
    void setSaysIdleTime(bool says) { m_idleTime = says; }
    // Stamps given to press(), click() and the window's events are the times they were made.
    void setStampsAreTimes(bool times) { m_stampsAreTimes = times; }

    // A key went down, stamped `time`, wherever it went.
    void press(quint64 time, bool modifier = false)
    {
        move();
        if (m_wholeDesktop)
            reportKey(time, modifier);
    }
    // A mouse button went down, stamped `time`, wherever it went.
    void click(quint64 time)
    {
        move();
        if (m_wholeDesktop)
            reportButton(time);
    }
    // The pointer moved, or a key went down that nobody watched for: the desktop was not still.
    void move() { m_lastInput = displayTime(); }
    // Another client grabs the keyboard (a screen locker), and lets it go again.
    void grab()
    {
        focusOut(DisplayState::FocusMode::grab);
        settle();
    }
    void grabEnds() { focusIn(DisplayState::FocusMode::ungrab); }
    // The focus events of the app's windows, as the display sends them; settle() once those at hand
    // are read.
    void focusOut(DisplayState::FocusMode mode, bool synthetic = false)
    {
        display().focusOut(mode, synthetic);
        tellDisplay();
    }
    void focusIn(DisplayState::FocusMode mode, bool synthetic = false)
    {
        display().focusIn(mode, synthetic);
        tellDisplay();
    }
    void settle()
    {
        display().settle();
        tellDisplay();
    }
    // The display delivers a key or a click, stamped `time`, to one of the app's windows; the
    // window's own event of it follows.
    void deliver(quint64 time) { reportDelivered(time); }
    // The screen saver blanks the screen, or takes the blank away.
    void setScreenBlank(bool blank)
    {
        display().screenSaver(blank);
        tellDisplay();
    }
    // The display's power management powers it down, or up.
    void setPoweredDown(bool down)
    {
        display().poweredDown(down);
        tellDisplay();
    }

protected:
    void startWatching() override {}
    void stopWatching() override {}

private:
    Clock &m_clock;
    std::optional<qint64> m_lastInput;
    bool m_wholeDesktop = true;
    bool m_idleTime = true;
    bool m_stampsAreTimes = false;
};

} // namespace stillwick
