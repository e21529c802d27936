// The developer probes run as the real binary (under Xvfb and openbox, tests/support/run-with-x11):
// what each prints, that each ends on its own within its time, after the launch's own start-up,
// leaving no session for the next launch to bring back. --help, an unknown option and the
// self-check beside other options.
#include "TestSupport.h"
#include "blocking/SupportedBrowser.h"
#include "platform/linux/BrowserProcesses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace stillwick {
namespace {

// Drives the binary as a child process and judges it by exit code, output, running time and the
// history file it leaves. A case calls start(), then finish(), which waits for the end and packs
// the result into a Finished; standard error is not part of it and is read from m_process
// afterwards. A probe that has to be answered while it runs is read with nextLine() in between.
// The fixture's temporary folders stand in for the user's, so launches within one case share a
// history while the next case begins with none. One QProcess serves all launches of a case, so
// each must have ended before the next start().
struct Finished {
    // False when finish() had to kill the process; exitCode then says nothing about the probe.
    bool ended = false;
    int exitCode = -1;
    // Whole seconds, rounded down, from just before the launch: 7.9 s counts as 7, so a lower
    // bound of 7 is met from 7000 ms on.
    qint64 seconds = 0;
    // Standard output, and standard error too when start() was given merged channels. Empty when
    // nothing was printed.
    QStringList lines;
};

// The supported browsers running on the machine. The probes' binary reads the machine's process
// table: where this test has no namespace of its own (tests/support/run-isolated), another
// program's browser is the probes' to see.
QStringList browsersOnTheMachine()
{
    QStringList running;
    for (const SupportedBrowser &browser : SupportedBrowser::all()) {
        if (BrowserProcesses::isRunning(browser.bundleIdentifier))
            running.append(browser.name);
    }
    return running;
}

class ProbesTest : public ::testing::Test {
protected:
    // Whatever is not replaced here, such as PATH, is inherited from the test run. The data and
    // config folders are set beside HOME because values inherited for them would otherwise win
    // over the temporary home.
    QProcessEnvironment environment(bool display = true) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The platform named above has to go as well, or the run would ask for X11 by name instead
        // of finding no display by itself. A Wayland display left in place would still be a
        // display.
        if (!display) {
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        }
        return env;
    }

    // The assertion in here returns from start() only, not from the calling case. After a failed
    // start the case goes on to finish(), where waiting on a process that is not running gives
    // ended = false, so the case's own check of ended fails as well.
    void start(const QStringList &arguments, bool display = true,
               QProcess::ProcessChannelMode channels = QProcess::SeparateChannels)
    {
        m_process.setProcessEnvironment(environment(display));
        m_process.setProcessChannelMode(channels);
        // Started before the process, so the launch's start-up counts towards Finished::seconds.
        m_clock.start();
        m_process.start(QStringLiteral(STILLWICK_BINARY), arguments);
        ASSERT_TRUE(m_process.waitForStarted(10000));
    }

    // Waits up to `seconds` for the process to end by itself; kills it when it does not.
    Finished finish(int seconds)
    {
        Finished result;
        result.ended = m_process.waitForFinished(seconds * 1000);
        if (!result.ended) {
            m_process.kill();
            // Waits for the killed process to be gone, so that its output is complete and
            // m_process can be started again.
            m_process.waitForFinished(5000);
        }
        result.seconds = m_clock.elapsed() / 1000;
        result.exitCode = m_process.exitCode();
        // Splitting leaves an empty last piece after the final line break: "a\nb\n" gives "a", "b"
        // and "". No output at all gives a single "". Dropping that piece makes the count that of
        // the printed lines, and the list empty for a silent run.
        result.lines = QString::fromUtf8(m_process.readAllStandardOutput()).split(QLatin1Char('\n'));
        if (!result.lines.isEmpty() && result.lines.constLast().isEmpty())
            result.lines.removeLast();
        return result;
    }

    // Takes one line while the process still runs. A line taken here is gone from the buffer, so
    // finish() reports only what came after it. On a timeout the result is whatever part of a line
    // is there, possibly nothing, and the caller has to check it.
    QString nextLine(int timeoutMs = 30000)
    {
        if (!m_process.canReadLine())
            test::waitUntil([&] { return m_process.canReadLine(); }, timeoutMs);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    // Members are destroyed in reverse order, so m_process, which kills a process still running,
    // goes before the folders that process writes to.
    QTemporaryDir m_home;
    // The runtime folder must be open to its owner alone; QTemporaryDir creates it that way.
    QTemporaryDir m_runtime;
    QProcess m_process;
    QElapsedTimer m_clock;
};

TEST_F(ProbesTest, DiagnosticsPrintsItsReportAndEnds)
{
    start({QStringLiteral("--diagnostics")});
    const Finished run = finish(120);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0);
    // Three lines of heading (title, time, blank), then at least nine results.
    ASSERT_GE(run.lines.size(), 3 + 9) << run.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(run.lines.at(0).startsWith(QStringLiteral("Stillwick diagnostics \u2014 ")));
    EXPECT_TRUE(run.lines.at(1).startsWith(QStringLiteral("Run at ")));
    EXPECT_EQ(run.lines.at(2), QString());
    EXPECT_TRUE(run.lines.at(3).startsWith(QStringLiteral("[ok] Session engine: ")))
        << run.lines.at(3).toStdString();
    EXPECT_TRUE(run.lines.at(4).startsWith(QStringLiteral("[ok] History file: Writable")));
    // Every line after the heading must open with one of the four marks, so a result spilling over
    // onto a second line fails here. Which mark a line has is left open, as results may differ
    // between machines; only the first two are held to [ok] above.
    EXPECT_EQ(run.lines.filter(QRegularExpression(QStringLiteral("^\\[(ok|!|FAIL|--)\\] "))).size(),
              run.lines.size() - 3);
}

TEST_F(ProbesTest, DiagnosticsRunsWithoutADisplayToo)
{
    start({QStringLiteral("--diagnostics")}, false);
    const Finished run = finish(120);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.lines.isEmpty());
    EXPECT_TRUE(run.lines.at(0).startsWith(QStringLiteral("Stillwick diagnostics \u2014 ")));
    // Without a display this check is reported as not applied, marked [--], and the run still
    // exits with 0.
    EXPECT_FALSE(run.lines.filter(QStringLiteral("[--] Hiding apps: Hiding is off: ")).isEmpty())
        << run.lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ProbesTest, WithoutADisplayTheAppSaysWhatToDoInsteadOfAborting)
{
    start({}, false);
    const Finished run = finish(30);
    ASSERT_TRUE(run.ended);
    // Qt aborts the process when it finds no usable platform, which would show here as a crash
    // exit. A normal exit with code 1 means the app noticed first.
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 1);
    const QString said = QString::fromUtf8(m_process.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("stillwick: there is no display to run on")) &&
                said.contains(QStringLiteral("--self-check")))
        << said.toStdString();
}

// The tray's line of the launch comes before the probe's first line.
TEST_F(ProbesTest, AProbesLaterPartRunsAfterTheStartUp)
{
    // Merged channels keep the order in which standard output and standard error were written; two
    // separate pipes would lose it.
    start({QStringLiteral("--demo-site")}, true, QProcess::MergedChannels);
    const Finished run = finish(30);
    ASSERT_TRUE(run.ended);
    const QString all = run.lines.join(QLatin1Char('\n'));
    const qsizetype tray = all.indexOf(QStringLiteral("no system tray on this desktop yet"));
    // Matches a browser's line whether that browser runs or not, so a browser open on the machine
    // does not disturb this case. The multiline option lets ^ match at the start of each line
    // rather than only at the start of the output.
    const qsizetype probe = all.indexOf(QRegularExpression(
        QStringLiteral("^\\S[^\\n]*: (not running|access=)"), QRegularExpression::MultilineOption));
    // Both must be found before they are compared: a missing tray line gives -1, which would pass
    // as coming before the probe.
    ASSERT_GE(tray, 0) << all.toStdString();
    ASSERT_GE(probe, 0) << all.toStdString();
    EXPECT_LT(tray, probe) << all.toStdString();
}

// A break of five minutes cut short at 8 s is over in the history, and the next launch has
// nothing to bring back.
TEST_F(ProbesTest, DemoOverlayBreakLeavesNoSessionRunning)
{
    start({QStringLiteral("--demo-overlay"), QStringLiteral("break")});
    ASSERT_TRUE(finish(40).ended);
    const QJsonDocument history = QJsonDocument::fromJson(
        test::readFile(m_home.path() + QStringLiteral("/data/Stillwick/history.json")));
    const QJsonArray sessions = history.object().value(QStringLiteral("sessions")).toArray();
    ASSERT_EQ(sessions.size(), 1) << history.toJson().toStdString();
    EXPECT_EQ(sessions.at(0).toObject().value(QStringLiteral("status")).toString(),
              QStringLiteral("cancelled"));

    // The same home is used again, so this launch reads the history the break has just left.
    start({QStringLiteral("--window-check")});
    const Finished next = finish(30);
    ASSERT_TRUE(next.ended);
    const QString said = QString::fromUtf8(m_process.readAllStandardError());
    EXPECT_FALSE(said.contains(QStringLiteral("recovered interrupted session"))) << said.toStdString();
}

// A probe killed while its session runs leaves that session in the history, as a crash does. A
// probe that would start another says so and ends, and the history stays byte for byte; the
// probes that start none run beside it.
TEST_F(ProbesTest, AProbeThatWouldStartASessionLeavesTheOneTheHistoryHolds)
{
    const QString historyFile = m_home.path() + QStringLiteral("/data/Stillwick/history.json");
    // A file that is missing or only partly written parses to an empty array, so this can be
    // polled while the probe is still writing.
    const auto sessionsIn = [](const QByteArray &history) {
        return QJsonDocument::fromJson(history).object().value(QStringLiteral("sessions")).toArray();
    };
    start({QStringLiteral("--demo-block"), QStringLiteral("org.gnome.TextEditor")});
    // Killing before the session is on disk would leave nothing to interrupt.
    ASSERT_TRUE(test::waitUntil([&] { return sessionsIn(test::readFile(historyFile)).size() == 1; }, 30000));
    m_process.kill();
    ASSERT_TRUE(m_process.waitForFinished(10000));
    // Read after the process is gone, so nothing can still change the bytes the later comparisons
    // rest on.
    const QByteArray history = test::readFile(historyFile);
    const QJsonObject interrupted = sessionsIn(history).at(0).toObject();
    ASSERT_EQ(interrupted.value(QStringLiteral("status")).toString(), QStringLiteral("running"));

    // These come first, while the file still holds exactly what the killed probe left; the two
    // probes further down may rewrite it.
    for (const QStringList &probe :
         {QStringList{QStringLiteral("--demo-overlay"), QStringLiteral("break")},
          QStringList{QStringLiteral("--demo-block"), QStringLiteral("org.gnome.TextEditor")},
          QStringList{QStringLiteral("--demo-site-block"), QStringLiteral("example.com")}}) {
        const std::string shown = probe.join(QLatin1Char(' ')).toStdString();
        start(probe);
        const Finished run = finish(30);
        ASSERT_TRUE(run.ended) << shown;
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit) << shown;
        EXPECT_EQ(run.exitCode, 1) << shown;
        EXPECT_TRUE(run.lines.isEmpty()) << shown;
        const QString said = QString::fromUtf8(m_process.readAllStandardError());
        EXPECT_TRUE(
            said.contains(QStringLiteral("stillwick: ") + probe.join(QLatin1Char(' ')) +
                          QStringLiteral(" would start a session and so end the one the history holds")))
            << shown << ": " << said.toStdString();
        EXPECT_TRUE(test::readFile(historyFile) == history) << shown << ": the history changed";
    }

    // These launches may bring the session back and save it again, so the session is recognised by
    // its id instead of by the file's bytes, and it may be running or paused.
    for (const QString &probe : {QStringLiteral("--window-check"), QStringLiteral("--demo-site")}) {
        start({probe});
        const Finished run = finish(30);
        ASSERT_TRUE(run.ended) << probe.toStdString();
        EXPECT_EQ(run.exitCode, 0) << probe.toStdString();
        EXPECT_FALSE(run.lines.isEmpty()) << probe.toStdString();
        const QJsonArray sessions = sessionsIn(test::readFile(historyFile));
        ASSERT_EQ(sessions.size(), 1) << probe.toStdString();
        EXPECT_EQ(sessions.at(0).toObject().value(QStringLiteral("id")),
                  interrupted.value(QStringLiteral("id")));
        EXPECT_TRUE(QStringList({QStringLiteral("running"), QStringLiteral("paused")})
                        .contains(sessions.at(0).toObject().value(QStringLiteral("status")).toString()))
            << probe.toStdString();
    }
}

// "--self-check" anywhere runs the checks, whatever stands beside it, without a display.
TEST_F(ProbesTest, TheSelfCheckRunsWhereverItStands)
{
    const QRegularExpression summary(
        QStringLiteral("^self-check: (\\d+ checks passed|\\d+ of \\d+ checks FAILED)$"));
    // Neither an unknown option, which alone would exit with 2, nor --help may win over the
    // self-check, whether it stands first or last.
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("--self-check"), QStringLiteral("--anything")},
          QStringList{QStringLiteral("--anything"), QStringLiteral("--self-check")},
          QStringList{QStringLiteral("--help"), QStringLiteral("--demo-block"), QStringLiteral("x"),
                      QStringLiteral("--self-check")}}) {
        const std::string shown = arguments.join(QLatin1Char(' ')).toStdString();
        start(arguments, false);
        const Finished run = finish(300);
        ASSERT_TRUE(run.ended) << shown;
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit) << shown;
        // Failed checks are accepted, as this case is about the checks being run at all; the
        // summary line below proves that they were.
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << shown << ": " << run.exitCode;
        EXPECT_EQ(run.lines.filter(summary).size(), 1) << shown << "\n"
                                                       << run.lines.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(ProbesTest, HelpListsTheOptionsAndAnUnknownOptionIsSaidAsSuch)
{
    // Neither needs a display.
    start({QStringLiteral("--help")}, false);
    const Finished help = finish(10);
    ASSERT_TRUE(help.ended);
    EXPECT_EQ(help.exitCode, 0);
    const QString text = help.lines.join(QLatin1Char('\n'));
    for (const char *option : {"--self-check", "--diagnostics", "--install-browser-hosts",
                               "--remove-browser-hosts", "--demo-block", "--demo-site-block", "--demo-site",
                               "--window-check", "--demo-overlay", "--auth-listener"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(option))) << option;

    start({QStringLiteral("--frobnicate")}, false);
    const Finished unknown = finish(10);
    ASSERT_TRUE(unknown.ended);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.lines.isEmpty());
    // Compares the whole of standard error, so any further warning printed beside the message
    // fails too.
    EXPECT_EQ(
        QString::fromUtf8(m_process.readAllStandardError()),
        QStringLiteral("stillwick: unknown option --frobnicate (stillwick --help lists the options)\n"));
}

TEST_F(ProbesTest, DemoSitePrintsOneLinePerBrowserOnceAndEnds)
{
    const auto skipBeside = [](const QStringList &browsers) {
        return "another program's browser runs beside this test (" +
               browsers.join(QStringLiteral(", ")).toStdString() +
               ") and no namespace of its own hides it, so the probe reports that browser";
    };
    // Checked before the launch, as a browser already running would be reported and the expected
    // lines could not come out.
    if (const QStringList before = browsersOnTheMachine(); !before.isEmpty())
        GTEST_SKIP() << skipBeside(before);
    start({QStringLiteral("--demo-site")});
    const Finished run = finish(30);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0);
    QStringList expected;
    for (const SupportedBrowser &browser : SupportedBrowser::all())
        expected.append(browser.name + QStringLiteral(": not running"));
    // A browser may also have been opened during the run. That excuses only a differing output:
    // one opened after the probe had looked leaves the lines as expected, and the case is still
    // judged.
    if (const QStringList during = browsersOnTheMachine(); !during.isEmpty() && run.lines != expected)
        GTEST_SKIP() << skipBeside(during);
    EXPECT_EQ(run.lines, expected);
}

TEST_F(ProbesTest, WindowCheckShowsTheWindowThenReportsIt)
{
    start({QStringLiteral("--window-check")});
    const Finished run = finish(30);
    ASSERT_TRUE(run.ended);
    ASSERT_EQ(run.lines.size(), 1);
    EXPECT_TRUE(run.lines.at(0).startsWith(QStringLiteral("window: "))) << run.lines.at(0).toStdString();
}

TEST_F(ProbesTest, DemoOverlayDismissesItsOverlayAndEnds)
{
    // The last value is passed as an empty argument, not left out. All three runs share one home,
    // so a session left running by the first would make the break run refuse with exit code 1.
    for (const QString &value : {QStringLiteral("end"), QStringLiteral("break"), QString()}) {
        start({QStringLiteral("--demo-overlay"), value});
        const Finished run = finish(40);
        EXPECT_TRUE(run.ended) << "--demo-overlay " << value.toStdString();
        // A probe that gave up at once would also end with 0; the lower bound shows that the
        // overlay had its time.
        EXPECT_GE(run.seconds, 7);
        EXPECT_EQ(run.exitCode, 0);
    }
}

// The demo session ends with its full-screen end prompt at 30 s: the probe takes it down before
// it asks to quit, which the prompt would otherwise refuse.
TEST_F(ProbesTest, DemoBlockEndsOnItsOwnAfterItsSessionsEndPrompt)
{
    start({QStringLiteral("--demo-block"), QStringLiteral("org.gnome.TextEditor")});
    const Finished run = finish(90);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0);
    // Past the session's 30 s, so the run cannot have ended before the prompt was due.
    EXPECT_GE(run.seconds, 33);
    EXPECT_TRUE(run.lines.isEmpty()) << run.lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ProbesTest, DemoSiteBlockPrints32StatusLinesAndEnds)
{
    start(
        {QStringLiteral("--demo-site-block"), QStringLiteral("example.com"), QStringLiteral("--demo-site")});
    const Finished run = finish(90);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 32) << run.lines.join(QLatin1Char('\n')).toStdString();
    // The session's site is blocked while it runs (30 s); after its end nothing is.
    const QRegularExpression form(QStringLiteral("^front=\\S+ watching=- sites=\\[(\"example.com\")?\\]$"));
    // Each line may name the one blocked site or none; another site, a second one or a watched one
    // breaks the form.
    for (const QString &line : run.lines)
        EXPECT_TRUE(form.match(line).hasMatch()) << line.toStdString();
    // The block must already be in force when the first status is printed.
    EXPECT_TRUE(run.lines.constFirst().endsWith(QStringLiteral("sites=[\"example.com\"]")));
    // Of 32 lines at least 28 name the site, which leaves at most four for the time after the
    // session's end.
    EXPECT_GE(run.lines.filter(QStringLiteral("example.com")).size(), 28);
}

TEST_F(ProbesTest, AuthListenerNamesWhatCameWithoutPrintingTheSecrets)
{
    start({QStringLiteral("--auth-listener")});
    // The port is known only from this line, so it has to be read while the probe is still
    // running.
    const QString listening = nextLine();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^listening port=(\\d+) origin=(\\S+)$")).match(listening);
    ASSERT_TRUE(match.hasMatch()) << listening.toStdString();

    // Both values are made up here; the probe can judge only their shape, which is why it reports
    // them as well-formed.
    const QString state = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString token = QStringLiteral("AMf-refresh-token-that-must-stay-secret");
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/callback").arg(match.captured(1))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Sends the origin the probe itself printed, as a page served from there would.
    request.setRawHeader("Origin", match.captured(2).toUtf8());
    QNetworkReply *reply = network.post(
        request, QJsonDocument(QJsonObject{{QStringLiteral("state"), state},
                                           {QStringLiteral("refreshToken"), token},
                                           {QStringLiteral("email"), QStringLiteral("ada@example.com")}})
                     .toJson(QJsonDocument::Compact));
    test::waitUntil([reply] { return reply->isFinished(); }, 15000);
    // Deletion waits for the event loop to turn, so the reply can still be read below.
    reply->deleteLater();
    // The browser's page reads this answer to tell the user the sign-in went through.
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    // A reply that never finished also has no error yet; its missing status reads as 0 and fails
    // here.
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->readAll(), QByteArray(R"({"ok":true})"));

    const Finished run = finish(30);
    EXPECT_TRUE(run.ended);
    // The listening line was already taken by nextLine(), so only the callback's line is left. One
    // callback is enough to end the probe.
    ASSERT_EQ(run.lines.size(), 1) << run.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.lines.at(0),
              QStringLiteral("callback state=well-formed token=well-formed email=ada@example.com"));
    // The first six characters are looked for, so printing even a shortened token fails.
    EXPECT_FALSE(run.lines.join(QLatin1Char('\n')).contains(token.left(6)));
    EXPECT_FALSE(run.lines.join(QLatin1Char('\n')).contains(state));
}

} // namespace
} // namespace stillwick
