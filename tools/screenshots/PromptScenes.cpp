#include "PromptScenes.h"

#include "Scenarios.h"
#include "planner/KeychainStore.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleDeepLink.h"
#include "platform/fake/FakePlatform.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"
#include "shell/OverlayPresenter.h"
#include "views/common/KeyGate.h"
#include "views/planner/FocusLinkQuestion.h"
#include "views/prompts/OverlayViews.h"
#include "views/prompts/PromptSurface.h"
#include "views/prompts/PromptView.h"

#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <qpa/qwindowsysteminterface.h>
#include <utility>

namespace stillwick::screenshots {
namespace {

// A hub over fakes in a scratch folder, the prompt its overlay route asks for on a surface,
// and under a translucent surface a desktop of bright bands and a window, so that what shows
// through is plain to see. A prompt that `listens` is taken once the keyboard has been still
// since it took the keyboard; any other as it comes up, its keys held back. One that came up as the
// user typed waits for a move once still; the user then presses `key` (none: Qt::Key_unknown): Tab
// shows the ring where the keys are, Return is held back and the prompt says how to answer.
class PromptShot : public QWidget {
public:
    PromptShot(bool translucent, bool listens, Qt::Key key, bool signedIn = false)
        : m_translucent(translucent), m_listens(listens), m_key(key),
          m_fakes(m_home.path() + QStringLiteral("/config"))
    {
        qputenv("XDG_DATA_HOME", (m_home.path() + QStringLiteral("/data")).toLocal8Bit());
        if (signedIn) {
            m_fakes.secretStore.write(QString::fromLatin1(KeychainStore::verdaleService),
                                      QString::fromLatin1(KeychainStore::refreshTokenAccount),
                                      QStringLiteral("token"));
            m_fakes.defaults->set(QString::fromLatin1(VerdaleAuth::uidKey), QStringLiteral("uid-ada"));
        }
        m_hub = std::make_unique<AppModel>(m_fakes.seams());
        m_hub->preferences().setTimeZone(QTimeZone::utc());
        // The start-up task reads the keyring.
        QCoreApplication::processEvents();
    }

    AppModel &hub() { return *m_hub; }
    FakeClock &clock() { return m_fakes.clock; }
    FakePlatform &fakes() { return m_fakes; }

    // Puts the view of the hub's current route on the surface; fitted first to a screen
    // `fittedBefore` tall when one is given, as when the screen's height changed under it.
    void showRoute(std::optional<int> fittedBefore = std::nullopt)
    {
        QWidget *content =
            m_hub->overlay().route() ? makeOverlayContent(*m_hub->overlay().route(), *m_hub) : new QWidget;
        if (auto *prompt = dynamic_cast<PromptView *>(content); prompt && fittedBefore)
            prompt->fitHeight(*fittedBefore);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new PromptSurface(content, m_translucent));
    }

    // A focus link's question over this window, as over the window a link brought forward: the
    // dialog is drawn here in the window, as its own window shows it.
    void askAboutLink()
    {
        auto *question = new FocusLinkQuestion(
            *m_hub, [this]() -> QWidget * { return this; }, this);
        QMessageBox *box = question->box();
        if (!box)
            return;
        box->setWindowFlags(Qt::Widget);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(box, 0, Qt::AlignCenter);
    }

protected:
    bool event(QEvent *event) override
    {
        // Once the window has taken the keyboard: the prompt waits from then on.
        if (event->type() == QEvent::WindowActivate && std::exchange(m_listens, false))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Where a link's question puts the keyboard as it shows, a dialog of its own.
                    if (auto *box = findChild<QMessageBox *>(); box && box->defaultButton())
                        box->defaultButton()->setFocus();
                    m_fakes.clock.advance(KeyGate::quietSeconds);
                    if (m_key != Qt::Key_unknown) {
                        // From the keyboard, as the user's key comes.
                        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                            QWindowSystemInterface::handleKeyEvent<
                                QWindowSystemInterface::SynchronousDelivery>(window()->windowHandle(), type,
                                                                             m_key, Qt::NoModifier);
                    }
                },
                Qt::QueuedConnection);
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        if (!m_translucent)
            return;
        QPainter painter(this);
        QLinearGradient bands(0, 0, width(), height());
        const QColor colours[] = {QColor(0xe0, 0x3c, 0x31), QColor(0xf5, 0xc2, 0x11),
                                  QColor(0x33, 0xa0, 0x5a), QColor(0x1c, 0x6e, 0xd1),
                                  QColor(0x9f, 0x4b, 0xbb)};
        for (int i = 0; i < 5; ++i)
            bands.setColorAt(i / 4.0, colours[i]);
        painter.fillRect(rect(), bands);
        painter.fillRect(QRect(width() / 8, height() / 6, width() / 2, height() / 2),
                         QColor(0xfa, 0xfa, 0xfa));
        painter.fillRect(QRect(width() / 8, height() / 6, width() / 2, 28), QColor(0x30, 0x30, 0x30));
    }

private:
    bool m_translucent;
    bool m_listens;
    Qt::Key m_key;
    QTemporaryDir m_home;
    FakePlatform m_fakes;
    std::unique_ptr<AppModel> m_hub;
};

void setLoop(AppModel &hub, bool on)
{
    CycleSettings loop = hub.preferences().cycle();
    loop.isEnabled = on;
    loop.focusMinutes = 25;
    loop.shortBreakMinutes = 5;
    loop.longBreakMinutes = 15;
    loop.focusModeID = hub.modes().modes().at(0).id;
    loop.breakModeID = hub.modes().restModes().constFirst().id;
    hub.preferences().setCycle(loop);
}

} // namespace

QWidget *promptScreen(const QString &state, Context &context)
{
    const QString prompt = state.section(QLatin1Char('-'), 0, 0);
    const QString moment = state.section(QLatin1Char('-'), 1, 1);
    // Typed just before it came up: still, it waits for a move; `-tab` makes one, `-hint` presses
    // Return instead.
    const bool typed = state.contains(QLatin1String("-typed-"));
    const Qt::Key key = state.contains(QLatin1String("-tab-"))    ? Qt::Key_Tab
                        : state.contains(QLatin1String("-hint-")) ? Qt::Key_Return
                                                                  : Qt::Key_unknown;
    auto *shot = new PromptShot(state.endsWith(QLatin1String("-translucent")),
                                typed || state.contains(QLatin1String("-listening")), key,
                                prompt == QLatin1String("question"));
    AppModel &hub = shot->hub();
    QList<FocusMode> modes = everydayModes();
    // Fewer cards than the grid has columns: two focus modes and a break, as many as a new
    // user's; on a netbook's screen too.
    if (moment == QLatin1String("threemodes") || state.contains(QLatin1String("-small-")))
        modes = {modes.at(0), modes.at(1), modes.at(3)};
    // Two rows of cards on a netbook's screen.
    if (state.contains(QLatin1String("-sixmodes-")))
        modes.append(makeMode(6, QStringLiteral("Writing"), QStringLiteral("pencil"), ModeTint::pink, 45));
    context.modes().setModes(modes);
    hub.modes().setModes(context.modes().modes());
    FocusMode deep = hub.modes().modes().at(0);
    FocusMode rest = hub.modes().restModes().constFirst();
    if (moment == QLatin1String("longname")) {
        rest.name = QStringLiteral("A long walk round the lake and back again");
        hub.modes().update(rest);
    }
    // Names with an "&" in them, shown as typed on the cards and on Start or Resume.
    const bool ampersand = moment == QLatin1String("ampersand");
    if (ampersand) {
        deep.name = QStringLiteral("R&D");
        hub.modes().update(deep);
        rest.name = QStringLiteral("Tea & stretch");
        hub.modes().update(rest);
    }

    if (prompt == QLatin1String("end")) {
        // 25 minutes of deep work with one look at a blocked chat app, ending at 9:41.
        setLoop(hub, moment != QLatin1String("loopoff") && moment != QLatin1String("threemodes"));
        shot->clock().setNow(context.now().addSecs(-25 * 60 - 3));
        hub.startSession(deep, 25 * 60);
        shot->clock().advance(600);
        shot->fakes().workspace.activate(QStringLiteral("slack"), QStringLiteral("Slack"));
        shot->clock().advance(25 * 60 - 600);
        shot->clock().advance(3);
        if (moment == QLatin1String("notnow"))
            hub.userIsChoosing();
    } else if (prompt == QLatin1String("wake")) {
        shot->clock().setNow(context.now().addSecs(-3 * 3600));
        // Study's blue is the accent's, as the focus ring is.
        const bool study = moment == QLatin1String("study");
        if (moment == QLatin1String("paused") || study || ampersand) {
            hub.startSession(study ? hub.modes().modes().at(2) : deep, 50 * 60);
            shot->clock().advance(20 * 60);
            shot->fakes().sleepWake.sleep();
            shot->clock().setNow(context.now());
            shot->fakes().sleepWake.wake();
        } else {
            shot->clock().setNow(context.now());
            hub.presentWakePrompt();
        }
    } else if (prompt == QLatin1String("break")) {
        setLoop(hub, true);
        shot->clock().setNow(context.now().addSecs(-150));
        hub.startSession(rest, 5 * 60);
        shot->clock().advance(90);
        if (moment != QLatin1String("running"))
            hub.sessions().pause(PauseReason::user);
        shot->clock().advance(60);
    }
    if (prompt == QLatin1String("question")) {
        // A link from a web page, with no account, while a session runs.
        hub.startSession(deep, 25 * 60);
        VerdaleDeepLink::Focus link;
        link.taskID = QStringLiteral("t1");
        link.title = QStringLiteral("Write the report");
        hub.handle(VerdaleDeepLink::focus(link));
        shot->askAboutLink();
        if (typed)
            shot->fakes().keyboard.press(1);
        return shot;
    }
    // Up on a netbook's screen before this one.
    shot->showRoute(state.contains(QLatin1String("-refit-")) ? std::optional(600) : std::nullopt);
    // A key the desktop saw in another window as the prompt came up.
    if (typed)
        shot->fakes().keyboard.press(1);
    return shot;
}

} // namespace stillwick::screenshots
