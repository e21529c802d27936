#include "MainWindow.h"

#include "platform/Defaults.h"
#include "views/common/ClosedWindow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QVBoxLayout>

namespace stillwick {
namespace {

const QString title = QStringLiteral("Stillwick");

} // namespace

MainWindow::MainWindow(std::shared_ptr<Defaults> defaults, QWidget *parent)
    : QMainWindow(parent), m_defaults(std::move(defaults))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(title);
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.stillwick.Stillwick.svg")));
    setMinimumSize(smallestSize);
    auto *central = new QWidget;
    central->setObjectName(QStringLiteral("mainWindowContent"));
    m_columns = new QHBoxLayout(central);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(0);
    m_detail = new QVBoxLayout;
    m_detail->setContentsMargins(0, 0, 0, 0);
    m_detail->setSpacing(0);
    m_columns->addLayout(m_detail, 1);
    setCentralWidget(central);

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
    delete m_screenWidget;
    m_screenWidget = nullptr;
    m_screen = wanted;
    if (!m_factories.contains(wanted))
        return;
    m_screenWidget = m_factories.value(wanted)();
    m_screenWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_detail->addWidget(m_screenWidget, 1);
    if (onScreenShown)
        onScreenShown();
}

void MainWindow::setSidebar(QWidget *sidebar)
{
    delete m_sidebar;
    m_sidebar = sidebar;
    m_columns->insertWidget(0, sidebar);
}

void MainWindow::setSessionBar(QWidget *bar)
{
    delete m_sessionBar;
    m_sessionBar = bar;
    m_detail->insertWidget(0, bar);
}

void MainWindow::placeFirstTime(const QRect &available)
{
    if (const std::optional<QByteArray> saved = m_defaults->dataValue(QString::fromLatin1(geometryKey));
        saved && restoreGeometry(*saved))
        return;
    resize(defaultSize);
    QRect frame(QPoint(0, 0), defaultSize);
    frame.moveCenter(available.center());
    move(frame.topLeft());
}

void MainWindow::saveFrame()
{
    m_defaults->setData(QString::fromLatin1(geometryKey), saveGeometry());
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
