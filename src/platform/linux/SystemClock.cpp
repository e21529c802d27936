#include "SystemClock.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <time.h>

namespace stillwick {
namespace {

// Longest stretch we trust a Qt timer for: after a suspend, a due call runs at most this late.
constexpr qint64 maxChunkMs = 5000;

qint64 bootTimeMs()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class QtClockTimer final : public ClockTimer {
public:
    QtClockTimer(double seconds, bool repeating, std::function<void()> fire) : m_timer(new QTimer)
    {
        const qint64 intervalMs = std::max<qint64>(0, qint64(std::llround(seconds * 1000)));
        m_timer->setSingleShot(true);
        m_timer->setTimerType(intervalMs < 10000 ? Qt::PreciseTimer : Qt::CoarseTimer);
        QTimer *timer = m_timer;
        auto deadline = std::make_shared<qint64>(bootTimeMs() + intervalMs);
        auto arm = [timer, deadline] {
            timer->start(int(std::clamp<qint64>(*deadline - bootTimeMs(), 0, maxChunkMs)));
        };
        QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, arm, intervalMs, repeating, fire] {
            if (bootTimeMs() < *deadline) {
                arm();
                return;
            }
            if (repeating) {
                *deadline += std::max<qint64>(intervalMs, 1);
                // A long suspend must not replay every missed tick.
                if (*deadline <= bootTimeMs())
                    *deadline = bootTimeMs() + intervalMs;
                arm();
            }
            // The call may destroy this handle; the QTimer outlives it (deleted later).
            fire();
        });
        arm();
    }

    ~QtClockTimer() override
    {
        m_timer->stop();
        m_timer->deleteLater();
    }

private:
    QTimer *m_timer;
};

} // namespace

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::unique_ptr<ClockTimer> SystemClock::callAfter(double seconds, std::function<void()> fire)
{
    return std::make_unique<QtClockTimer>(seconds, false, std::move(fire));
}

std::unique_ptr<ClockTimer> SystemClock::callEvery(double interval, std::function<void()> fire)
{
    return std::make_unique<QtClockTimer>(interval, true, std::move(fire));
}

} // namespace stillwick
