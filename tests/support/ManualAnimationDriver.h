#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>

namespace stillwick::test {

// Drives every animation by hand while it lives: time moves only through advanceBy().
class ManualAnimationDriver : public QAnimationDriver {
public:
    ManualAnimationDriver() { install(); }
    ~ManualAnimationDriver() override { uninstall(); }

    void advanceBy(qint64 milliseconds)
    {
        // Animations join the timer through two queued calls (start the timer, then start the
        // animations), and take the time of the tick after that as their start.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        advance();
        m_elapsed += milliseconds;
        advance();
    }
    qint64 elapsed() const override { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
};

} // namespace stillwick::test
