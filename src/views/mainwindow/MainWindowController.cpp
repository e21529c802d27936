#include "MainWindowController.h"

#include "MainWindow.h"
#include "MainWindowSidebar.h"
#include "SessionBarView.h"
#include "TimerScreenView.h"
#include "shell/AppModel.h"
#include "shell/OverlayPresenter.h"
#include "shell/OverlayWindows.h"
#include "views/common/ClosedWindow.h"
#include "views/common/KeyGate.h"
#include "views/diagnostics/DiagnosticsView.h"
#include "views/history/HistoryModel.h"
#include "views/history/HistoryView.h"
#include "views/modes/ModesScreenView.h"
#include "views/planner/FocusLinkQuestion.h"
#include "views/planner/VerdaleScreenModel.h"
#include "views/planner/VerdaleScreenView.h"
#include "views/session/SessionPanelModel.h"
#include "views/settings/SettingsView.h"
#include "views/stats/StatsModel.h"
#include "views/stats/StatsView.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <utility>

namespace stillwick {

MainWindowController::MainWindowController(AppModel &hub, QObject *parent) : QObject(parent), m_hub(hub)
{
    // A link's question comes where the user is looking: above the prompt on the pointer's
    // screen while prompts cover the screens (the main window would be under them), else over the
    // main window, which it brings forward.
    m_linkQuestion = new FocusLinkQuestion(
        hub,
        [this]() -> QWidget * {
            if (m_hub.overlay().coversScreens())
                return m_hub.overlay().windows().keyWindow();
            showUnasked();
            return m_window;
        },
        this);
    // Answered from the keyboard or the mouse over the window it brought forward, the question was
    // the user's own use of that window: its keys act at once from then on.
    connect(m_linkQuestion, &FocusLinkQuestion::answered, this, [this] {
        if (m_unasked)
            m_unasked->end();
    });
}

MainWindowController::~MainWindowController()
{
    if (m_window)
        m_window->saveFrame();
    delete m_window;
}

void MainWindowController::build()
{
    m_window = new MainWindow(m_hub.platform().defaults);
    m_window->onQuit = [this] {
        if (onQuit)
            onQuit();
    };
    m_window->onReleasable = [this] { release(); };
    AppModel &hub = m_hub;
    m_window->addScreen(MainWindowScreen::Screen::timer, [this, &hub]() -> QWidget * {
        auto *model = new SessionPanelModel(SessionPanelModel::Place::timerScreen, hub);
        model->onShowMainWindow = [this] { show(); };
        auto *view = new TimerScreenView(model);
        model->setParent(view);
        return view;
    });
    m_window->addScreen(MainWindowScreen::Screen::modes, [&hub]() -> QWidget * {
        return new ModesScreenView(hub.modes(), &hub.installedApps());
    });
    m_window->addScreen(MainWindowScreen::Screen::settings,
                        [&hub]() -> QWidget * { return new SettingsView(hub); });
    m_window->addScreen(MainWindowScreen::Screen::verdale, [this, &hub]() -> QWidget * {
        auto *model = new VerdaleScreenModel(hub);
        // Showing another screen deletes this one: not from inside its own menu's click.
        model->onShowMainWindow = [this] {
            QMetaObject::invokeMethod(this, &MainWindowController::show, Qt::QueuedConnection);
        };
        return new VerdaleScreenView(model);
    });
    m_window->addScreen(MainWindowScreen::Screen::stats, [&hub]() -> QWidget * {
        auto *model = new StatsModel(hub);
        auto *view = new StatsView(*model);
        model->setParent(view);
        return view;
    });
    m_window->addScreen(MainWindowScreen::Screen::history, [&hub]() -> QWidget * {
        auto *model = new HistoryModel(hub);
        auto *view = new HistoryView(*model);
        model->setParent(view);
        return view;
    });
    m_window->addScreen(MainWindowScreen::Screen::diagnostics,
                        [&hub]() -> QWidget * { return new DiagnosticsView(new DiagnosticsModel(hub)); });
    // Screens of other parts are added here too; the sidebar lists what the window has.
    auto *sidebar = new MainWindowSidebar(*m_window);
    m_window->setSidebar(sidebar);
    m_window->onScreensChanged = [sidebar] { sidebar->rebuild(); };
    m_window->onScreenShown = [sidebar] { sidebar->follow(); };
    m_window->setSessionBar(new SessionBarView(hub));
    m_window->followSelection();
    QScreen *screen = QGuiApplication::primaryScreen();
    m_window->placeFirstTime(screen ? screen->availableGeometry()
                                    : QRect(QPoint(0, 0), MainWindow::defaultSize));
    connect(qApp, &QCoreApplication::aboutToQuit, m_window, &MainWindow::saveFrame);
}

void MainWindowController::release()
{
    MainWindow *window = std::exchange(m_window, nullptr);
    // Deleted from the event loop: the release is called from the window's own timer.
    connect(window, &QObject::destroyed, this, [] { ClosedWindow::giveBackMemory(); });
    window->deleteLater();
}

void MainWindowController::show()
{
    bringForward();
    if (m_unasked)
        m_unasked->end();
}

void MainWindowController::bringForward()
{
    if (!m_window)
        build();
    // A caller that wants a screen wrote its raw value before asking.
    m_window->followSelection();
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    // A link's question up, over this window or a prompt, keeps the keys: activated, a window
    // under a modal question would leave them nowhere.
    QWidget *keys = m_window;
    if (QMessageBox *question = m_linkQuestion->box(); question && question->isVisible()) {
        question->raise();
        keys = question;
    }
    keys->activateWindow();
}

void MainWindowController::showUnasked()
{
    // Already where the user types, it takes nothing from anyone.
    const bool hadKeyboard = m_window && m_window->isActiveWindow();
    bringForward();
    if (hadKeyboard)
        return;
    // A gate the user ended a moment ago goes with the event loop's next turn: a new one guards now.
    if (m_unasked && m_unasked->state() != KeyGate::State::ended)
        m_unasked->broughtForward();
    else
        m_unasked = new KeyGate(m_window, m_hub.keyboard(), KeyGate::Lasting::untilUsed);
}

void MainWindowController::showWhenReady()
{
    watchForActivation();
    if (QThread::currentThread()->loopLevel() > 0)
        show();
    else
        QTimer::singleShot(0, this, &MainWindowController::show);
}

void MainWindowController::watchForActivation()
{
    if (m_watching)
        return;
    m_watching = true;
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            handleActivation();
    });
}

void MainWindowController::setTrayWindow(QWidget *window)
{
    m_trayWindow = window;
}

void MainWindowController::handleActivation()
{
    if (m_window && m_window->isVisible())
        return;
    if (m_hub.overlay().coversScreens())
        return;
    // The tray's popover taking the focus is the user at the tray, not the app being brought
    // forward: Qt names the window that made the app active before it says so.
    if (const QWindow *focus = QGuiApplication::focusWindow();
        focus && m_trayWindow && focus == m_trayWindow->windowHandle())
        return;
    showUnasked();
}

QString MainWindowController::report() const
{
    if (!m_window)
        return QStringLiteral("no window built");
    const QRect frame = m_window->frameGeometry();
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // Linux has no activation policy; 0 is the regular one, an app with a window in the task bar.
    return QStringLiteral("visible=%1 key=%2 frame=(%3, %4, %5, %6) policy=0")
        .arg(flag(m_window->isVisible()), flag(m_window->isActiveWindow()))
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}

} // namespace stillwick
