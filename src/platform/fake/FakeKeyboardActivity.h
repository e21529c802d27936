#pragma once

#include "platform/Clock.h"
#include "platform/KeyboardActivity.h"

#include <QDateTime>

namespace stillwick {

// Keys pressed anywhere on a pretend desktop, reported as a display server would report them:
// only while someone watches. With a clock it also counts how long the desktop has been still
// since the last key or pointer move; without one, or before any, it does not say.
class FakeKeyboardActivity final : public KeyboardActivity {
    Q_OBJECT
public:
    explicit FakeKeyboardActivity(const Clock *clock = nullptr, QObject *parent = nullptr)
        : KeyboardActivity(parent), m_clock(clock)
    {
    }

    bool seesWholeDesktop() const override { return m_wholeDesktop; }
    std::optional<double> secondsSinceInput() const override
    {
        if (!m_clock || !m_lastInput)
            return std::nullopt;
        return m_lastInput->msecsTo(m_clock->now()) / 1000.0;
    }
    // As a display without the means to report other applications' keys.
    void setSeesWholeDesktop(bool sees) { m_wholeDesktop = sees; }

    // A key went down at `time`, wherever it went.
    void press(quint64 time, bool modifier = false)
    {
        move();
        if (isWatched() && m_wholeDesktop)
            Q_EMIT keyPressed(time, modifier);
    }
    // The pointer moved, or a key went down that nobody watched for: the desktop was not still.
    void move()
    {
        if (m_clock)
            m_lastInput = m_clock->now();
    }
    // Another client's grab of the keyboard ended.
    void grabEnds()
    {
        if (isWatched())
            Q_EMIT keyboardReturned();
    }

protected:
    void startWatching() override {}
    void stopWatching() override {}

private:
    const Clock *m_clock;
    std::optional<QDateTime> m_lastInput;
    bool m_wholeDesktop = true;
};

} // namespace stillwick
