// The full-screen prompts shown and answered again and again, as a long day brings them: the end of
// a work session, the break it starts, the end prompt after the skipped break and the wake prompt,
// each in its window on the screen, answered from the keyboard once it has been still, or with a
// click. What the heap and the process keep for each prompt once it has gone should be the
// history's new rows and nothing of the prompt itself.
// Run: build/bench/prompts_bench   (offscreen; under an X server QT_QPA_PLATFORM=xcb runs it there)
// Counters, in bytes per prompt: heapPerPrompt over the whole run, heapPerPromptLate over its second
// half (a figure that falls from the first is a cache filling, one that holds is a leak),
// rssPerPrompt.
#include "platform/WindowManager.h"
#include "platform/fake/FakePlatform.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"
#include "shell/OverlayPresenter.h"
#include "shell/OverlayWindows.h"
#include "views/common/KeyGate.h"
#include "views/common/Keyboard.h"
#include "views/common/Theme.h"
#include "views/prompts/OverlayViews.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <functional>
#include <malloc.h>
#include <memory>
#include <optional>
#include <qpa/qwindowsysteminterface.h>
#include <unistd.h>

using namespace stillwick;

namespace {

// Fonts, glyphs, style sheets and the like are cached by the first prompts of each kind.
constexpr int warmUpRounds = 2;
constexpr int typedAsItComesUp = 3;

// Remembers nothing of the windows it is told about: the fake's lists would grow with every prompt.
class ForgetfulWindowManager final : public WindowManager {
public:
    bool isCompositing() const override { return false; }
    void showOnEveryWorkspace(quintptr) override {}
    void keepOutOfTaskBar(quintptr) override {}
    void activate(quintptr) override {}
    std::optional<quintptr> focusedWindow() const override { return std::nullopt; }
    std::unique_ptr<FocusWatch> watchFocusLoss(quintptr, std::function<void()>) override
    {
        return std::make_unique<FocusWatch>();
    }
};

struct Memory {
    double heap = 0;
    double rss = 0;
};

// What malloc hands out now, its free pages given back first, and the pages the process holds.
Memory memoryInUse()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    Memory memory;
    memory.heap = double(info.uordblks + info.hblkhd);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = statm.readAll().split(' ');
        if (fields.size() > 1)
            memory.rss = fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE));
    }
    return memory;
}

// The hub over fakes with the app's overlay windows, in a home of its own.
class PromptingApp {
public:
    PromptingApp() : m_fakes(m_home.path() + QStringLiteral("/config"))
    {
        qputenv("XDG_DATA_HOME", QDir(m_home.path()).filePath(QStringLiteral("data")).toLocal8Bit());
        m_fakes.clock.setNow(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
        hub = std::make_unique<AppModel>(m_fakes.seams());
        hub->preferences().setTimeZone(QTimeZone::utc());
        installOverlayViews(*hub, m_windowManager);
        settle();
    }

    // The kind of the prompt up now, if any.
    std::optional<OverlayRoute::Case> prompt() const
    {
        const std::optional<OverlayRoute> &route = hub->overlay().route();
        return route ? std::optional(route->type) : std::nullopt;
    }

    void workSessionEnds()
    {
        hub->startSession(hub->modes().mode(std::nullopt, ModeKind::focus), 60);
        m_fakes.clock.advance(60);
        settle();
    }

    void machineWakes()
    {
        m_fakes.sleepWake.sleep();
        m_fakes.sleepWake.wake();
        settle();
    }

    // The prompt came up while the user was typing in another window: a few keys that the desktop
    // reports and the prompt never sees, one of them into the prompt, held back there.
    void typeOnElsewhere()
    {
        for (int i = 0; i < typedAsItComesUp; ++i) {
            m_fakes.keyboard.press(++m_keyTime);
            m_fakes.clock.advance(0.2);
        }
        if (QWidget *window = hub->overlay().windows().keyWindow(); window && window->windowHandle()) {
            const ulong typed = ++m_keyTime;
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
                window->windowHandle(), typed, QEvent::KeyPress, Qt::Key_N, Qt::NoModifier,
                QStringLiteral("n"));
            m_fakes.keyboard.press(typed);
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
                window->windowHandle(), ++m_keyTime, QEvent::KeyRelease, Qt::Key_N, Qt::NoModifier,
                QStringLiteral("n"));
        }
        settle();
    }

    // The user reads the prompt a moment, the keyboard still, presses Tab (it saw their typing: the
    // ring shows on the default button), looks, and presses Return there.
    bool pressReturn()
    {
        return answer([this](QWidget *) {
            m_fakes.clock.advance(KeyGate::quietSeconds);
            pressKey(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
            m_fakes.clock.advance(KeyGate::lookSeconds);
            pressKey(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        });
    }

    // The user reads the prompt a moment, then clicks the button of that name.
    bool click(const char *button)
    {
        return answer([this, button](QWidget *window) {
            auto *target = window->findChild<QAbstractButton *>(QLatin1String(button));
            if (!target || !target->isVisible())
                return;
            m_fakes.clock.advance(KeyGate::quietSeconds);
            const QPointF local = target->mapTo(window, target->rect().center());
            const QPointF global = window->mapToGlobal(local);
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
                window->windowHandle(), local, global, Qt::LeftButton, Qt::LeftButton,
                QEvent::MouseButtonPress);
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
                window->windowHandle(), local, global, Qt::NoButton, Qt::LeftButton,
                QEvent::MouseButtonRelease);
        });
    }

    qsizetype recordedSessions() const { return hub->sessions().archive().sessions.size(); }

private:
    // A key pressed and let go on the prompt with the keyboard, reported by the desktop too, as the
    // display does every key it sees.
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text)
    {
        QWidget *prompt = hub->overlay().windows().keyWindow();
        QWindow *window = prompt ? prompt->windowHandle() : nullptr;
        if (!window)
            return;
        const ulong pressed = ++m_keyTime;
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            window, pressed, QEvent::KeyPress, key, modifiers, text);
        m_fakes.keyboard.press(pressed);
        // A key that answers takes the window away; the release goes to whatever has the keyboard now.
        if (QWindow *focused = QGuiApplication::focusWindow())
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
                focused, ++m_keyTime, QEvent::KeyRelease, key, modifiers, text);
        settle();
    }

    // Answers the prompt up now as `user` does, once it is on view with the keyboard. A window
    // manager that is slow to settle may take the keyboard away and give it back as windows come and
    // go, and the prompt then waits anew, as it would for a person: they answer again.
    bool answer(const std::function<void(QWidget *)> &user)
    {
        const std::optional<OverlayRoute> before = hub->overlay().route();
        for (int attempt = 0; attempt < 5 && hub->overlay().route() == before; ++attempt) {
            QWidget *window = hub->overlay().windows().keyWindow();
            if (!window || !window->windowHandle() || !activated(window))
                return false;
            user(window);
            settle();
        }
        return true;
    }

    // Until the window system has put the prompt on view and made it the active window, as the user
    // reading it sees: an X server maps it in its own time, the app's clock no matter.
    static bool activated(QWidget *window)
    {
        const auto up = [window] { return window->windowHandle()->isExposed() && window->isActiveWindow(); };
        QElapsedTimer waited;
        waited.start();
        while (!up() && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(1);
        }
        return up();
    }

    // What the event loop would do next: the windows mapped and activated, those that went deleted.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir m_home;
    FakePlatform m_fakes;
    ForgetfulWindowManager m_windowManager;
    ulong m_keyTime = 0;

public:
    std::unique_ptr<AppModel> hub;
};

// One prompt of the day's round: what brings it up (nothing when the answer before did), its
// kind, how the user answers it, and what is up after the answer.
struct PromptStep {
    const char *what;
    std::function<void(PromptingApp &)> open;
    OverlayRoute::Case kind;
    std::function<bool(PromptingApp &)> answer;
    std::optional<OverlayRoute::Case> after;
};

const QList<PromptStep> &round()
{
    using Case = OverlayRoute::Case;
    static const QList<PromptStep> steps{
        {"work session ends", &PromptingApp::workSessionEnds, Case::sessionEnded,
         [](PromptingApp &app) { return app.pressReturn(); }, Case::breakRunning},
        {"break", nullptr, Case::breakRunning, [](PromptingApp &app) { return app.pressReturn(); },
         Case::sessionEnded},
        {"skipped break ends", nullptr, Case::sessionEnded,
         [](PromptingApp &app) { return app.click("stopForNowButton"); }, std::nullopt},
        {"machine wakes", &PromptingApp::machineWakes, Case::wake,
         [](PromptingApp &app) { return app.click("skipButton"); }, std::nullopt},
    };
    return steps;
}

// Goes round the prompts `rounds` times, each shown and answered; false with the step that went
// otherwise. Between rounds no prompt is up.
bool runRounds(PromptingApp &app, int rounds, benchmark::State &state)
{
    for (int i = 0; i < rounds; ++i) {
        for (const PromptStep &step : round()) {
            if (step.open)
                step.open(app);
            app.typeOnElsewhere();
            const char *wrong = nullptr;
            if (app.prompt() != step.kind)
                wrong = ": not the prompt expected";
            else if (!step.answer(app))
                wrong = ": the prompt did not come on view with the keyboard";
            else if (app.prompt() != step.after)
                wrong = ": the answer did not take";
            if (wrong) {
                state.SkipWithError((std::string(step.what) + wrong).c_str());
                return false;
            }
        }
    }
    return true;
}

void PromptsShownAndAnswered(benchmark::State &state)
{
    // Whole rounds, at least the prompts asked for.
    const int rounds = int((state.range(0) + round().size() - 1) / round().size());
    const int half = rounds / 2;
    const double prompts = double(rounds * round().size());
    PromptingApp app;
    if (!runRounds(app, warmUpRounds, state))
        return;
    Memory before;
    Memory middle;
    Memory after;
    qsizetype sessionsBefore = 0;
    for (auto _ : state) {
        before = memoryInUse();
        sessionsBefore = app.recordedSessions();
        if (!runRounds(app, half, state))
            return;
        middle = memoryInUse();
        if (!runRounds(app, rounds - half, state))
            return;
        after = memoryInUse();
    }
    state.counters["prompts"] = prompts;
    state.counters["heapPerPrompt"] = (after.heap - before.heap) / prompts;
    state.counters["heapPerPromptLate"] =
        (after.heap - middle.heap) / double((rounds - half) * round().size());
    state.counters["rssPerPrompt"] = (after.rss - before.rss) / prompts;
    state.counters["sessionsRecorded"] = double(app.recordedSessions() - sessionsBefore);
}

} // namespace

BENCHMARK(PromptsShownAndAnswered)->Arg(250)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The session log and the platform's notes on every window would bury the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    });
    QApplication app(argc, argv);
    Theme::installFixed(false);
    // The focus ring follows the keys, as in the app.
    Keyboard::install();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
