#include "SystemClock.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <time.h>

namespace stillwick {
namespace {

// Longest stretch we trust a Qt timer for: after a suspend, a due call runs at most this late.
constexpr qint64 maxChunkMs = 5000;

qint64 bootTimeNs()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Whole milliseconds until `deadlineNs`, rounded up so a wait never ends early.
int msUntil(qint64 deadlineNs)
{
    const qint64 left = deadlineNs - bootTimeNs();
    return int(std::clamp<qint64>((left + 999'999) / 1'000'000, 0, maxChunkMs));
}

class QtClockTimer final : public ClockTimer {
public:
    QtClockTimer(double seconds, bool repeating, std::function<void()> fire) : m_timer(new QTimer)
    {
        const qint64 intervalMs = std::max<qint64>(0, qint64(std::llround(seconds * 1000)));
        m_timer->setSingleShot(true);
        m_timer->setTimerType(intervalMs < 10000 ? Qt::PreciseTimer : Qt::CoarseTimer);
        QTimer *timer = m_timer;
        const qint64 intervalNs = intervalMs * 1'000'000;
        auto deadline = std::make_shared<qint64>(bootTimeNs() + intervalNs);
        auto arm = [timer, deadline] { timer->start(msUntil(*deadline)); };
        QObject::connect(timer, &QTimer::timeout, timer, [deadline, arm, intervalNs, repeating, fire] {
            if (bootTimeNs() < *deadline) {
                arm();
                return;
            }
            if (repeating) {
                *deadline += std::max<qint64>(intervalNs, 1'000'000);
                // A long suspend must not replay every missed tick.
                if (*deadline <= bootTimeNs())
                    *deadline = bootTimeNs() + intervalNs;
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

qint64 SystemClock::monotonicMs() const
{
    return bootTimeNs() / 1'000'000;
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
