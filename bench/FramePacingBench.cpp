// The frame pacing on the real clock: a countdown digit's roll (300 ms) each second, as a ticking
// countdown plays it, for a number of seconds. Prints the frames each roll drew and the gaps
// between frames, against the 33 ms the pacing aims at; a busy machine draws fewer frames, never
// more. A benchmark, not a test.
// Run: build/bench/frame_pacing_bench [seconds] [--qt-pace]   (default 10; --qt-pace: Qt's own
// 60 a second, for comparison)
#include "platform/linux/SystemClock.h"
#include "views/common/Motion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace stillwick;

namespace {

double percentile(std::vector<qint64> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return double(values[std::min(values.size() - 1, size_t(fraction * double(values.size())))]);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const bool qtPace = arguments.contains(QStringLiteral("--qt-pace"));
    int seconds = 10;
    for (const QString &argument : arguments) {
        if (argument.toInt() > 0)
            seconds = argument.toInt();
    }
    SystemClock clock;
    QObject pace;
    if (!qtPace)
        Motion::paceFrames(&pace, clock);

    QVariantAnimation roll;
    QElapsedTimer wall;
    std::vector<qint64> frameTimes; // nanoseconds, of one roll
    std::vector<qint64> gaps;       // milliseconds, within rolls
    std::vector<int> framesPerRoll;
    QObject::connect(&roll, &QVariantAnimation::valueChanged,
                     [&] { frameTimes.push_back(wall.nsecsElapsed()); });
    QObject::connect(&roll, &QAbstractAnimation::finished, [&] {
        framesPerRoll.push_back(int(frameTimes.size()));
        for (size_t i = 1; i < frameTimes.size(); ++i)
            gaps.push_back((frameTimes[i] - frameTimes[i - 1]) / 1'000'000);
        frameTimes.clear();
    });
    QTimer second;
    second.setTimerType(Qt::PreciseTimer);
    QObject::connect(&second, &QTimer::timeout, [&] {
        Motion::play(&roll, 0.0, 1.0, Motion::digitMilliseconds, QEasingCurve(QEasingCurve::OutCubic));
    });
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000 + 500, &loop, &QEventLoop::quit);
    wall.start();
    second.start(1000);
    loop.exec();

    std::vector<qint64> counts(framesPerRoll.begin(), framesPerRoll.end());
    if (qtPace)
        std::printf("rolls of %d ms, one a second for %d s, at Qt's own pace\n", Motion::digitMilliseconds,
                    seconds);
    else
        std::printf("rolls of %d ms, one a second for %d s, a frame each %d ms aimed at\n",
                    Motion::digitMilliseconds, seconds, Motion::frameMilliseconds);
    std::printf("  rolls played:                %zu\n", framesPerRoll.size());
    std::printf("  frames per roll:             median %.0f, min %.0f, max %.0f\n", percentile(counts, 0.5),
                percentile(counts, 0), percentile(counts, 1));
    std::printf("  gap between frames (ms):     median %.0f, 5th %.0f, 95th %.0f, max %.0f\n",
                percentile(gaps, 0.5), percentile(gaps, 0.05), percentile(gaps, 0.95), percentile(gaps, 1));
    std::printf("  frames a second while rolling: %.1f\n",
                gaps.empty() ? 0.0 : 1000.0 / std::max(1.0, percentile(gaps, 0.5)));
    return framesPerRoll.empty() ? 1 : 0;
}
