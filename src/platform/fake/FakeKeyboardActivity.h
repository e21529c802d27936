#pragma once

#include "platform/KeyboardActivity.h"

namespace stillwick {

// Keys pressed anywhere on a pretend desktop, reported as a display server would report them:
// only while someone watches.
class FakeKeyboardActivity final : public KeyboardActivity {
    Q_OBJECT
public:
    using KeyboardActivity::KeyboardActivity;

    bool seesWholeDesktop() const override { return m_wholeDesktop; }
    // As a display without the means to report other applications' keys.
    void setSeesWholeDesktop(bool sees) { m_wholeDesktop = sees; }

    // A key went down at `time`, wherever it went.
    void press(quint64 time, bool modifier = false)
    {
        if (isWatched() && m_wholeDesktop)
            Q_EMIT keyPressed(time, modifier);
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
    bool m_wholeDesktop = true;
};

} // namespace stillwick
