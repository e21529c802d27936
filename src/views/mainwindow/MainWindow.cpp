#include "MainWindow.h"

#include "MainWindowPlacement.h"
#include "platform/Defaults.h"
#include "views/common/ClosedWindow.h"
#include "views/common/PageKeys.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

namespace stillwick {

MainWindow::MainWindow(std::shared_ptr<Defaults> defaults, QWidget *parent)
    : QMainWindow(parent), m_defaults(std::move(defaults))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(MainWindowScreen::windowTitle(m_screen));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.stillwick.Stillwick.svg")));
    setMinimumSize(smallestSize);
    m_columns = new QSplitter(Qt::Horizontal);
    m_columns->setObjectName(QStringLiteral("mainWindowContent"));
    m_columns->setChildrenCollapsible(false);
    // A hairline between the columns; the handle still takes the pointer a few pixels either side.
    m_columns->setHandleWidth(1);
    auto *detail = new QWidget;
    detail->setObjectName(QStringLiteral("detailColumn"));
    m_detail = new QVBoxLayout(detail);
    m_detail->setContentsMargins(0, 0, 0, 0);
    m_detail->setSpacing(0);
    m_columns->addWidget(detail);
    m_columns->setStretchFactor(0, 1);
    setCentralWidget(m_columns);

    // Other parts switch the screen by writing the preference, also while the window is open.
    m_selectionWatch =
        m_defaults->observe(QString::fromLatin1(MainWindowScreen::key), [this] { followSelection(); });

    auto *quit = new QAction(this);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, [this] {
        if (onQuit)
            onQuit();
    });
    addAction(quit);
}

void MainWindow::addScreen(MainWindowScreen::Screen screen, ScreenFactory factory)
{
    m_factories.insert(screen, std::move(factory));
    if (onScreensChanged)
        onScreensChanged();
}

void MainWindow::select(MainWindowScreen::Screen screen)
{
    m_defaults->set(QString::fromLatin1(MainWindowScreen::key), MainWindowScreen::rawValue(screen));
    followSelection();
}

void MainWindow::followSelection()
{
    using MainWindowScreen::Screen;
    Screen wanted =
        MainWindowScreen::selected(m_defaults->stringValue(QString::fromLatin1(MainWindowScreen::key)));
    if (!m_factories.contains(wanted))
        wanted = Screen::timer;
    if (m_screenWidget && wanted == m_screen)
        return;
    if (m_screenWidget) {
        // Later: the switch may come from a click inside the screen that goes.
        m_screenWidget->hide();
        m_detail->removeWidget(m_screenWidget);
        m_screenWidget->deleteLater();
        m_screenWidget = nullptr;
    }
    m_screen = wanted;
    setWindowTitle(MainWindowScreen::windowTitle(wanted));
    if (!m_factories.contains(wanted))
        return;
    m_screenWidget = m_factories.value(wanted)();
    m_screenWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The page keys scroll the screen's page also from the controls beside it (a header's buttons).
    PageKeys::scrollFrom(m_screenWidget);
    m_detail->addWidget(m_screenWidget, 1);
    if (onScreenShown)
        onScreenShown();
}

void MainWindow::setSidebar(QWidget *sidebar)
{
    delete m_sidebar;
    m_sidebar = sidebar;
    m_columns->insertWidget(0, sidebar);
    // The sidebar starts at its ideal width; the detail column takes the rest.
    m_columns->setStretchFactor(0, 0);
    m_columns->setStretchFactor(1, 1);
}

void MainWindow::setSessionBar(QWidget *bar)
{
    delete m_sessionBar;
    m_sessionBar = bar;
    m_detail->insertWidget(0, bar);
}

void MainWindow::placeFirstTime(const QRect &available)
{
    QRect area = available;
    std::optional<QRect> saved;
    if (const std::optional<QByteArray> frame = m_defaults->dataValue(QString::fromLatin1(geometryKey))) {
        // The smallest size of a larger screen would hold the restored frame as large.
        setMinimumSize(0, 0);
        if (restoreGeometry(*frame)) {
            saved = geometry();
            if (const QScreen *screen = QGuiApplication::screenAt(saved->center()))
                area = screen->availableGeometry();
        }
    }
    // The window manager's frame is known once it framed the window: until then, a title bar of
    // the style's height, as restoreGeometry() reckons, and the frame is fitted again once known.
    const QMargins frame(0, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), 0, 0);
    const MainWindowPlacement::Placement placed =
        MainWindowPlacement::place(saved, defaultSize, smallestSize, area, frame);
    setMinimumSize(placed.minimumSize);
    if (!isMaximized() && !isFullScreen())
        setGeometry(placed.geometry);
    m_fitFrame = true;
}

bool MainWindow::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    // The window manager frames the window as it shows it; the native window hears of it (its
    // state, size or exposure), the widget not always.
    if (event->type() == QEvent::Show && m_fitFrame && windowHandle()) {
        windowHandle()->installEventFilter(this);
        fitFrame();
    }
    return handled;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::WindowStateChange:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::FocusIn:
            fitFrame();
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::fitFrame()
{
    const QWindow *handle = windowHandle();
    if (!m_fitFrame || !handle || !isVisible() || handle->frameMargins().isNull())
        return;
    m_fitFrame = false;
    windowHandle()->removeEventFilter(this);
    if (isMaximized() || isFullScreen() || !handle->screen())
        return;
    const MainWindowPlacement::Placement placed = MainWindowPlacement::place(
        geometry(), defaultSize, smallestSize, handle->screen()->availableGeometry(), handle->frameMargins());
    setMinimumSize(placed.minimumSize);
    if (placed.geometry != geometry())
        setGeometry(placed.geometry);
}

void MainWindow::saveFrame()
{
    // A quit asks more than once (about to quit, the window closing, its controller going), and
    // each write waits for the disk: only a frame that moved is written.
    const QByteArray frame = saveGeometry();
    if (m_defaults->dataValue(QString::fromLatin1(geometryKey)) != frame)
        m_defaults->setData(QString::fromLatin1(geometryKey), frame);
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    saveFrame();
    // A closed window gives back its native window and the pixels of its backing store (2 MB at
    // the default size), which the tray app would otherwise hold all day. Not while minimized:
    // that window is still shown.
    ClosedWindow::releaseWhenClosed(*this, [this] {
        if (onReleasable)
            onReleasable();
        else
            destroy();
    });
}

} // namespace stillwick
