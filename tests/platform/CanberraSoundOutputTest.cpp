#include "platform/linux/CanberraSoundOutput.h"

#include "TestSupport.h"

#include <QDir>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <canberra.h>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using namespace stillwick;

namespace {

QString ourSound(const char *name)
{
    return QDir::cleanPath(test::dataFile(QStringLiteral("../../resources/sounds/")) + QLatin1Char('/') +
                           QLatin1String(name) + QStringLiteral(".wav"));
}

// Points ALSA's default device somewhere for this test process (HOME is private to it).
// ALSA reads ~/.asoundrc once per process and the app's sound context lives as long as the
// process, so only the first test of a process can choose the device: ctest runs each test in a
// process of its own, and a later test in a shared process is skipped rather than misled.
bool configureAlsa(const QByteArray &config)
{
    static bool configured = false;
    if (configured)
        return false;
    configured = true;
    return test::writeFile(QDir::homePath() + QStringLiteral("/.asoundrc"), config);
}

#define CONFIGURE_ALSA(config)                                                                               \
    if (!configureAlsa(config))                                                                              \
    GTEST_SKIP() << "needs a process of its own (run it through ctest or with --gtest_filter)"

// The largest absolute sample of a 16-bit PCM WAV file's data chunk; -1 when it has none.
int peakOf(const QByteArray &wav)
{
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return -1;
    qsizetype at = 12;
    int bits = 0;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ")
            bits = qFromLittleEndian<quint16>(wav.constData() + body + 14);
        if (id == "data" && bits == 16) {
            // A sink that is still writing leaves the size open; read what is there.
            const qsizetype end = std::min<qsizetype>(wav.size(), size ? body + size : wav.size());
            int peak = 0;
            for (qsizetype i = body; i + 1 < end; i += 2)
                peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(wav.constData() + i))));
            return peak;
        }
        at = body + size + (size & 1);
    }
    return -1;
}

// A 16-bit mono tone, longer than a pipe's buffer holds, so a sink that is not read stays busy.
void writeTone(const QString &path, int seconds)
{
    const quint32 rate = 22050;
    QByteArray samples;
    for (quint32 i = 0; i < rate * quint32(seconds); ++i) {
        const qint16 v = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
        samples.append(reinterpret_cast<const char *>(&v), 2);
    }
    QByteArray wav("RIFF");
    const auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char *>(&v), 4); };
    const auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char *>(&v), 2); };
    u32(36 + quint32(samples.size()));
    wav.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(quint32(samples.size()));
    ASSERT_TRUE(test::writeFile(path, wav + samples));
}

struct Finish {
    QString name;
    int error;
};

} // namespace

TEST(CanberraSoundOutput, PlaysOurSoundIntoAnAlsaFileSink)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("out.wav"));
    CONFIGURE_ALSA("pcm.!default { type file; slave.pcm \"null\"; file \"" + wav.toUtf8() +
                   "\"; format \"wav\" }\n");

    CanberraSoundOutput output;
    EXPECT_EQ(test::mappedFiles("libcanberra"), QStringList()) << "loaded for the first sound, not before";
    QList<Finish> finished;
    output.onFinished = [&](const QString &name, int error) { finished.append({name, error}); };
    output.play(QStringLiteral("Glass"), ourSound("Glass"));
    EXPECT_FALSE(test::mappedFiles("libcanberra").isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return !finished.isEmpty(); }, 10000));
    EXPECT_EQ(finished[0].name, QStringLiteral("Glass"));
    EXPECT_EQ(finished[0].error, CA_SUCCESS);

    const int peak = peakOf(test::readFile(wav));
    EXPECT_GT(peak, 8000) << "the recorded sound is silent or missing (peak " << peak << ")";
}

// libcanberra calls back on a thread of its own; the report reaches the owner on its thread.
TEST(CanberraSoundOutput, ReportsTheEndOfASoundOnTheOwnersThread)
{
    QTemporaryDir dir;
    CONFIGURE_ALSA("pcm.!default { type file; slave.pcm \"null\"; file \"" +
                   dir.filePath(QStringLiteral("out.wav")).toUtf8() + "\"; format \"raw\" }\n");
    QThread owner;
    owner.start();
    QObject onOwner;
    onOwner.moveToThread(&owner);
    std::unique_ptr<CanberraSoundOutput> output;
    QMutex mutex;
    std::optional<Finish> finished;
    QThread *reportedOn = nullptr;
    QMetaObject::invokeMethod(
        &onOwner,
        [&] {
            output = std::make_unique<CanberraSoundOutput>();
            output->onFinished = [&](const QString &name, int error) {
                QMutexLocker lock(&mutex);
                finished = Finish{name, error};
                reportedOn = QThread::currentThread();
            };
            output->play(QStringLiteral("Glass"), ourSound("Glass"));
        },
        Qt::BlockingQueuedConnection);
    EXPECT_TRUE(test::waitUntil(
        [&] {
            QMutexLocker lock(&mutex);
            return finished.has_value();
        },
        10000));
    QMetaObject::invokeMethod(
        &onOwner, [&] { output.reset(); }, Qt::BlockingQueuedConnection);
    owner.quit();
    owner.wait();
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->error, CA_SUCCESS);
    EXPECT_EQ(reportedOn, &owner);
}

TEST(CanberraSoundOutput, PlayingANameAgainRestartsIt)
{
    // The sink's reader waits half a second before draining, so the first play is still sounding
    // when the second one starts.
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    writeTone(tone, 3);
    CONFIGURE_ALSA("pcm.!default { type file; slave.pcm \"null\"; file \"| sleep 0.5; cat > /dev/null\"; "
                   "format \"raw\" }\n");

    CanberraSoundOutput output;
    QList<Finish> finished;
    output.onFinished = [&](const QString &name, int error) { finished.append({name, error}); };
    output.play(QStringLiteral("Hero"), tone);
    output.play(QStringLiteral("Hero"), tone);
    ASSERT_TRUE(test::waitUntil([&] { return finished.size() == 2; }, 10000));
    EXPECT_EQ(finished[0].error, CA_ERROR_CANCELED) << "the first play is cut off";
    EXPECT_EQ(finished[1].error, CA_SUCCESS);
}

TEST(CanberraSoundOutput, NoAudioDeviceFailsAtOnceAndQuietly)
{
    // A card that is not there, as on a computer without one: ALSA finds no such device.
    CONFIGURE_ALSA("pcm.!default { type hw; card \"NoSuchCard\" }\n");
    CanberraSoundOutput output;
    QList<Finish> finished;
    output.onFinished = [&](const QString &name, int error) { finished.append({name, error}); };
    const Result<void> played = output.play(QStringLiteral("Tink"), ourSound("Tink"));
    // Reported before play() returned: nothing was left waiting on a device.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_NE(finished[0].error, CA_SUCCESS);
    // Diagnostics tells the user why: libcanberra answers "not found" for the device as for a
    // file, and the file is there.
    ASSERT_TRUE(played.hasError());
    EXPECT_EQ(played.error().message,
              QStringLiteral("no sound output is available (libcanberra: File or data not found)"));
    const Result<void> missing = output.play(QStringLiteral("Tink"), QStringLiteral("/nonexistent/Tink.wav"));
    ASSERT_TRUE(missing.hasError());
    EXPECT_EQ(missing.error().message,
              QStringLiteral("/nonexistent/Tink.wav cannot be read (libcanberra: File or data not found)"));
    EXPECT_TRUE(output.beep().hasError());
    EXPECT_EQ(finished.size(), 2);
}

TEST(CanberraSoundOutput, GoingAwayWhileASoundPlaysIsSafe)
{
    QTemporaryDir dir;
    CONFIGURE_ALSA("pcm.!default { type file; slave.pcm \"null\"; file \"" +
                   dir.filePath(QStringLiteral("out.wav")).toUtf8() + "\"; format \"raw\" }\n");
    int calls = 0;
    {
        CanberraSoundOutput output;
        output.onFinished = [&](const QString &, int) { ++calls; };
        output.play(QStringLiteral("Glass"), ourSound("Glass"));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0) << "no report reaches an owner that is gone";
}

// libcanberra's playback thread reports the end of a sound before it lets go of it, so a stop or
// a restart right then reaches a sound that has already been reported.
TEST(CanberraSoundOutput, StoppingOrRestartingASoundAsItEndsReportsItOnce)
{
    QTemporaryDir dir;
    CONFIGURE_ALSA("pcm.!default { type file; slave.pcm \"null\"; file \"" +
                   dir.filePath(QStringLiteral("out.wav")).toUtf8() + "\"; format \"raw\" }\n");
    CanberraSoundOutput output;
    QList<Finish> finished;
    output.onFinished = [&](const QString &name, int error) {
        finished.append({name, error});
        output.stop(name);
    };
    for (int plays = 1; plays <= 40; ++plays) {
        output.play(QStringLiteral("Tink"), ourSound("Tink"));
        ASSERT_TRUE(test::waitUntil([&] { return finished.size() >= plays; }, 10000)) << "play " << plays;
        EXPECT_EQ(finished.last().error, CA_SUCCESS) << "play " << plays;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.size(), 40) << "a sound was reported more than once";
}
