// The app on a real X server and session bus. With a tray (a watcher on the bus) its item
// registers, its tooltip follows the session, and activating it opens the popover, from which
// a session is started, paused and ended through the real hub; the popover takes the keyboard
// from the window manager and holds no grab a screen locker would meet. Without one, the main window
// opens at launch, one line says why there is no item, and closing the window does not quit.
// Qt decides once per process whether there is a tray, so each case runs in a process of its
// own (see CMakeLists.txt).
#include "HubTestSupport.h"
#include "LogCapture.h"
#include "ScreenLocker.h"
#include "StalledWindowManager.h"
#include "XcbTestSupport.h"
#include "app/StillwickApp.h"
#include "platform/linux/X11KeyboardActivity.h"
#include "sessions/SessionManager.h"
#include "shell/FocusLinks.h"
#include "views/common/FocusRing.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"
#include "views/tray/PopoverWindow.h"
#include "views/tray/TrayItem.h"

#include <QApplication>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <utility>
#include <xcb/xcb.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// A call over the session bus answered while this thread's event loop runs: the tray item
// answers from this very process.
QDBusMessage call(const QDBusMessage &message)
{
    QDBusPendingCallWatcher pending(QDBusConnection::sessionBus().asyncCall(message, 5000));
    waitUntil([&] { return pending.isFinished(); }, 6000);
    return pending.reply();
}

QVariant property(const QString &service, const QString &path, const QString &interface, const QString &name)
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QStringList registeredItems()
{
    return property(watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService,
                    QStringLiteral("RegisteredStatusNotifierItems"))
        .toStringList();
}

// The bus name of the item registered since the watcher listed `before` ("" when none comes): the
// watcher still lists the items of the apps that earlier tests launched, gone since.
QString itemRegisteredSince(const QStringList &before)
{
    QString item;
    waitUntil([&] {
        for (const QString &listed : registeredItems()) {
            if (!before.contains(listed))
                item = listed.section(QLatin1Char('/'), 0, 0);
        }
        return !item.isEmpty();
    });
    return item;
}

// Reads an item's pictures, (width, height, ARGB bytes) each: the sides of the square ones whose
// bytes fill them.
QList<int> readPixmaps(const QDBusArgument &argument)
{
    QList<int> sides;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        if (width == height && bytes.size() == width * height * 4)
            sides.append(width);
    }
    argument.endArray();
    return sides;
}

// The tooltip's title, as a tray host reads it: (icon name, images, title, description).
QString toolTipTitle(const QString &item)
{
    const QVariant value =
        property(item, QStringLiteral("/StatusNotifierItem"), itemInterface, QStringLiteral("ToolTip"));
    if (!value.canConvert<QDBusArgument>())
        return QStringLiteral("<no tooltip>");
    const QDBusArgument argument = value.value<QDBusArgument>();
    QString iconName, title, description;
    argument.beginStructure();
    argument >> iconName;
    readPixmaps(argument);
    argument >> title >> description;
    argument.endStructure();
    return title;
}

// The item's properties as a host reads them all at once.
QVariantMap allProperties(const QString &item)
{
    QDBusMessage getAll = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                         propertiesInterface, QStringLiteral("GetAll"));
    getAll << itemInterface;
    const QDBusMessage reply = call(getAll);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

QString itemProperty(const QString &item, const char *name)
{
    return property(item, QStringLiteral("/StatusNotifierItem"), itemInterface, QString::fromLatin1(name))
        .toString();
}

// The sides of the item's pictures, as a host reads them: (width, height, ARGB bytes) each.
QList<int> pixmapSides(const QString &item)
{
    const QVariant value =
        property(item, QStringLiteral("/StatusNotifierItem"), itemInterface, QStringLiteral("IconPixmap"));
    if (!value.canConvert<QDBusArgument>())
        return {};
    return readPixmaps(value.value<QDBusArgument>());
}

// The label and picture signals an item sends, as a host hears them.
class LabelListener : public QObject {
    Q_OBJECT
public:
    explicit LabelListener(const QString &itemName) : item(itemName)
    {
        QDBusConnection::sessionBus().connect(item, QStringLiteral("/StatusNotifierItem"), itemInterface,
                                              QStringLiteral("XAyatanaNewLabel"), this,
                                              SLOT(heard(QString, QString)));
        QDBusConnection::sessionBus().connect(item, QStringLiteral("/StatusNotifierItem"), itemInterface,
                                              QStringLiteral("NewIcon"), this, SLOT(heardIcon()));
    }
    const QString item;
    QStringList labels;
    int icons = 0;

public Q_SLOTS:
    void heard(const QString &label, const QString &guide)
    {
        labels.append(label + QLatin1Char('/') + guide);
    }
    void heardIcon() { ++icons; }
};

// What the tray's reading host (run-with-tray-watcher --reading-host) did for an item: the
// signals it heard that make it read the item whole, the reads answered, the bytes they carried.
struct HostReads {
    uint heard = 0;
    uint answered = 0;
    qulonglong bytes = 0;
};

// As soon as the host has answered every read it began: signals the item sent before this call
// have been heard by then.
HostReads settledHostReads(const QString &item)
{
    const QString host = QStringLiteral("app.stillwick.Test.TrayHost");
    QDBusMessage ask =
        QDBusMessage::createMethodCall(host, QStringLiteral("/TrayHost"), host, QStringLiteral("ReadsOf"));
    ask << item;
    HostReads reads;
    waitUntil([&] {
        const QDBusMessage reply = call(ask);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 3)
            return false;
        reads = {reply.arguments().at(0).toUInt(), reply.arguments().at(1).toUInt(),
                 reply.arguments().at(2).toULongLong()};
        return reads.answered == reads.heard;
    });
    return reads;
}

QDBusMessage itemCall(const QString &item, const char *method, int x, int y)
{
    QDBusMessage message = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                          itemInterface, QString::fromLatin1(method));
    message << x << y;
    return message;
}

// The window Qt puts in an XEmbed tray for the item, once it shows; null if it never does.
QWidget *xembedItemWindow()
{
    QWidget *found = nullptr;
    waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("QSystemTrayIconSys") && widget->isVisible())
                found = widget;
        }
        return found != nullptr;
    });
    return found;
}

// Runs xdotool, as the user at the keyboard and the mouse; what it writes, trimmed.
std::optional<QString> xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// A click on the item Qt puts in an XEmbed tray, as the user's.
bool clickXEmbedItem(const QWidget &trayWindow)
{
    // Without --sync, which waits for a move that does not come when the pointer is there.
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                    QString::number(trayWindow.winId()), QStringLiteral("11"), QStringLiteral("11"),
                    QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}

// The atoms a window's property holds on the X server now, as the window manager keeps them.
QList<xcb_atom_t> atomsOf(quintptr window, const char *name)
{
    std::unique_ptr<xcb_get_property_reply_t, Free> reply(xcb_get_property_reply(
        connection(),
        xcb_get_property(connection(), 0, xcb_window_t(window), atom(name), XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    return QList<xcb_atom_t>(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
}

// Where a window is on the X server, in the app's pixels. Qt's own geometry of a window the window
// manager has just placed may lag behind for a moment.
QRect onScreen(const QWidget &window)
{
    const xcb_window_t id = xcb_window_t(window.winId());
    std::unique_ptr<xcb_translate_coordinates_reply_t, Free> at(xcb_translate_coordinates_reply(
        connection(), xcb_translate_coordinates(connection(), id, root(), 0, 0), nullptr));
    std::unique_ptr<xcb_get_geometry_reply_t, Free> size(
        xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), id), nullptr));
    if (!at || !size)
        return {};
    const qreal ratio = window.devicePixelRatioF();
    return {qRound(at->dst_x / ratio), qRound(at->dst_y / ratio), qRound(size->width / ratio),
            qRound(size->height / ratio)};
}

// Another application's window (tests/blocking/TestWindow.cpp), which the user is typing into; it
// keeps what was typed into it.
class OtherWindow {
public:
    explicit OtherWindow(const QString &name = QStringLiteral("StillwickOther"))
    {
        m_process.start(QStringLiteral(STILLWICK_TEST_WINDOW),
                        {QStringLiteral("--class"), name, QStringLiteral("--echo")});
        if (m_process.waitForStarted())
            m_id =
                xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), QLatin1Char('^') + name + QLatin1Char('$')})
                    .value_or(QString());
    }
    ~OtherWindow() { stopProcess(m_process); }

    // Brings it forward and types into it, as a user working there.
    bool typeInto() { return activate() && xdotool({QStringLiteral("key"), QStringLiteral("a")}); }
    bool activate()
    {
        return !m_id.isEmpty() && xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_id});
    }
    // Takes the keyboard by itself, without the window manager, as a program that comes forward.
    bool takeTheKeyboard()
    {
        return !m_id.isEmpty() && xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_id});
    }
    // Its X window, as xdotool names it.
    const QString &id() const { return m_id; }
    // What was typed into it so far.
    QString typed()
    {
        m_typed += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_typed;
    }
    bool click()
    {
        return !m_id.isEmpty() &&
               xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), m_id, QStringLiteral("20"),
                        QStringLiteral("20"), QStringLiteral("click"), QStringLiteral("1")});
    }

private:
    QProcess m_process;
    QString m_id;
    QString m_typed;
};

// A panel along the bottom left of the screen, another client's dock window that takes no focus
// (its input hint is off): a click on it leaves the keyboard where it was.
class StandInPanel {
public:
    StandInPanel() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_connection_t *c = m_connection;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        m_place = QRect(0, screen->height_in_pixels - 30, 300, 30);
        m_window = xcb_generate_id(c);
        const uint32_t background = screen->black_pixel;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(m_place.x()),
                          int16_t(m_place.y()), uint16_t(m_place.width()), uint16_t(m_place.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                          &background);
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                            32, 1, &dock);
        // WM_HINTS: only the input hint, off.
        const uint32_t hints[9] = {1, 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                            hints);
        // WM_NORMAL_HINTS: placed where it asks (USPosition, PPosition).
        const uint32_t size[18] = {1 | 4, uint32_t(m_place.x()), uint32_t(m_place.y()),
                                   uint32_t(m_place.width()), uint32_t(m_place.height())};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, size);
        xcb_map_window(c, m_window);
        xcb_flush(c);
    }
    ~StandInPanel() { xcb_disconnect(m_connection); }
    StandInPanel(const StandInPanel &) = delete;
    StandInPanel &operator=(const StandInPanel &) = delete;

    // Once the window manager has put it on screen.
    bool isShown() const
    {
        return m_window != XCB_NONE && waitUntil([this] {
                   std::unique_ptr<xcb_get_window_attributes_reply_t, Free> attributes(
                       xcb_get_window_attributes_reply(
                           m_connection, xcb_get_window_attributes(m_connection, m_window), nullptr));
                   return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
               });
    }
    // In the X server's pixels.
    QRect place() const { return m_place; }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_window = XCB_NONE;
    QRect m_place;
};

// The stand-in tray's watcher (tests/support/status_notifier_watcher.py) on the session bus, for
// as long as it lives: a panel that starts after the app, and stops or restarts.
class StandInWatcher {
public:
    StandInWatcher()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                         QStringLiteral("--template"), QStringLiteral(STILLWICK_TRAY_WATCHER)});
        m_ready = m_process.waitForStarted() && waitUntil(running, 10000);
    }
    ~StandInWatcher()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        waitUntil([] { return !running(); });
    }
    bool isReady() const { return m_ready; }

private:
    static bool running()
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(watcherService);
    }

    QProcess m_process;
    bool m_ready = false;
};

// Counts the events of one kind a widget gets (its paints, its shows).
class EventCounter : public QObject {
public:
    EventCounter(QWidget *widget, QEvent::Type type) : m_type(type) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == m_type)
            ++count;
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
};

// What the user does while the app, this very process, is stopped (busy, or swapped out) for
// `seconds`: `acts`, run by a shell of their own once the app is stopped; the app goes on once both
// the acts and the time are over. False when a part of it failed.
bool actWhileTheAppIsStopped(double seconds, const QString &acts)
{
    static const QString stall = QStringLiteral(R"sh(
pid=$1 micros=$2
kill -STOP "$pid" || exit 1
trap 'kill -CONT "$pid"' EXIT
until [ "$(cut -d' ' -f3 "/proc/$pid/stat")" = T ]; do sleep 0.001; done
start=${EPOCHREALTIME/./}
eval "$3" || exit 1
left=$((start + micros - ${EPOCHREALTIME/./}))
if [ "$left" -gt 0 ]; then sleep "$(printf '%d.%06d' $((left / 1000000)) $((left % 1000000)))"; fi
)sh");
    QProcess shell;
    shell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    shell.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), stall, QStringLiteral("stall"),
                                              QString::number(QCoreApplication::applicationPid()),
                                              QString::number(qRound64(seconds * 1e6)), acts});
    // The wait itself is stopped with the app.
    return shell.waitForFinished(30000) && shell.exitStatus() == QProcess::NormalExit &&
           shell.exitCode() == 0;
}

// The stand-in user's folders, the clock at the hub's start, and the app over fake seams but the X
// server's keyboard and mouse.
class DesktopApp : public ::testing::Test {
protected:
    DesktopApp() : fakes(home.path() + QStringLiteral("/config"))
    {
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
        fakes.clock.setNow(hubStart());
    }

    PlatformSeams seams()
    {
        const PlatformSeams fake = fakes.seams();
        return {fake.clock,         fake.workspace,   fake.browserBridge, fake.sleepWake,
                fake.notifications, fake.soundOutput, fake.secretStore,   fake.urlOpener,
                fake.network,       desktopKeyboard,  fake.defaults};
    }

    QPushButton *popoverButton(const char *name) const
    {
        return app->popover().findChild<QPushButton *>(QLatin1String(name));
    }

    // Whether the popover is open with the keyboard: the app's active window, with the X server's
    // input focus.
    bool popoverHasTheKeyboard() const
    {
        const PopoverWindow &popover = app->popover();
        return popover.isVisible() && QApplication::activeWindow() == &popover &&
               inputFocus() == xcb_window_t(popover.winId());
    }

    // Whether the main window a launch opens has come up and taken the focus: the popover, which
    // closes when another window takes the focus, would close as the window came up.
    bool launchSettled() const
    {
        return waitUntil([this] {
            const MainWindow *window = app->windows().window();
            return window && window->isVisible() && QApplication::activeWindow() == window;
        });
    }

    // Closes the main window the launch opened, and waits until it is released: a main window there
    // again has been brought forward since.
    bool closeTheMainWindow()
    {
        app->windows().window()->close();
        return waitUntil([this] { return !app->windows().window(); });
    }

    // With the main window closed, each click on the item opens the popover with the keyboard, and
    // the main window stays closed: the popover taking the focus is not the app being brought
    // forward. The user then clicks into another window, which closes the popover, and clicks the
    // item again.
    void expectEachClickToOpenThePopoverAlone(const std::function<bool()> &clickItem)
    {
        ASSERT_TRUE(closeTheMainWindow());
        OtherWindow other;
        ASSERT_TRUE(other.typeInto());
        PopoverWindow &popover = app->popover();
        for (int click = 1; click <= 3; ++click) {
            ASSERT_TRUE(clickItem());
            EXPECT_TRUE(waitUntil([this] { return popoverHasTheKeyboard(); })) << "click " << click;
            EXPECT_EQ(app->windows().window(), nullptr)
                << "click " << click << ": the main window came forward";
            ASSERT_TRUE(other.click());
            ASSERT_TRUE(waitUntil([&] { return !popover.isVisible(); })) << "click " << click;
            fakes.clock.advance(1); // past the guard against the closing click
        }
    }

    // With the popover open with the keyboard from a click on the item, a click on it (its Start)
    // keeps it open, and a press on `nothing`, a place that takes no focus (a panel's empty part),
    // closes it as it would close a menu. The next click on the item opens it again.
    void expectAPressOnNothingToCloseIt(const std::function<bool()> &clickItem, const QPoint &nothing)
    {
        ASSERT_TRUE(closeTheMainWindow());
        OtherWindow other;
        ASSERT_TRUE(other.typeInto());
        PopoverWindow &popover = app->popover();
        ASSERT_TRUE(clickItem());
        ASSERT_TRUE(waitUntil([this] { return popoverHasTheKeyboard(); }));
        ASSERT_FALSE(onScreen(popover).contains(nothing));
        const auto clickAt = [](const QPoint &at) {
            return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                            QStringLiteral("click"), QStringLiteral("1")})
                .has_value();
        };

        const QPushButton *start = popoverButton("startButton");
        ASSERT_NE(start, nullptr);
        ASSERT_TRUE(clickAt(onScreen(popover).topLeft() + start->mapTo(&popover, start->rect().center())));
        ASSERT_TRUE(waitUntil([&] { return app->hub().sessions().currentSession().has_value(); }))
            << "a click on Start";
        EXPECT_FALSE(waitUntil([&] { return !popover.isVisible(); }, 500)) << "a click on it";

        ASSERT_TRUE(clickAt(nothing));
        EXPECT_TRUE(waitUntil([&] { return !popover.isVisible(); })) << "a press on nothing";
        fakes.clock.advance(1); // past the guard against the closing click
        ASSERT_TRUE(clickItem());
        EXPECT_TRUE(waitUntil([this] { return popoverHasTheKeyboard(); })) << "opened again";
    }

    // The panel of the status notifier host, a stand-in that takes no focus: the press of a click on
    // the item lands there, and the host then relays the click.
    StandInPanel &hostPanel()
    {
        if (!m_hostPanel)
            m_hostPanel = std::make_unique<StandInPanel>();
        return *m_hostPanel;
    }
    // Where the host shows its item, at the panel's end (the host says the click was at 1000, 700).
    QPoint itemOnThePanel() { return hostPanel().place().topRight() + QPoint(-15, 15); }
    // A press on the item, on the host's panel.
    bool pressOnTheItem()
    {
        const QPoint at = itemOnThePanel();
        return hostPanel().isShown() &&
               xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                        QStringLiteral("click"), QStringLiteral("1")});
    }
    // A click on the item of a status notifier host, as the user's: the press on the host's panel, and
    // the host's call that relays it, which carries no time.
    bool clickItem(const QString &item)
    {
        return pressOnTheItem() &&
               call(itemCall(item, "Activate", 1000, 700)).type() == QDBusMessage::ReplyMessage;
    }
    // The same as shell commands, for a user who acts while the app is stopped.
    QString itemClickActs(const QString &item)
    {
        const QPoint at = itemOnThePanel();
        return QStringLiteral("xdotool mousemove %1 %2 click 1 && dbus-send --session --type=method_call "
                              "--dest=%3 /StatusNotifierItem org.kde.StatusNotifierItem.Activate int32:1000 "
                              "int32:700")
            .arg(at.x())
            .arg(at.y())
            .arg(item);
    }

    // The app is busy for 0.3 s as the user clicks the item (`clickActs`, shell commands), and 0.05 s
    // after the click the user chooses another window, from a task bar or by a click into it, and types
    // "se se" there. The popover the app opens once it gets to the click closes, having never taken
    // the keyboard: the keys stay in that window and start no session.
    void expectAWindowChosenAsTheAppWasBusyToKeepTheKeys(const QString &clickActs)
    {
        ASSERT_TRUE(closeTheMainWindow());
        OtherWindow typedInto;
        OtherWindow next(QStringLiteral("StillwickNext"));
        ASSERT_FALSE(next.id().isEmpty());
        PopoverWindow &popover = app->popover();
        EventCounter shows(&popover, QEvent::Show);
        QString typed;
        for (const bool byClick : {true, false}) {
            SCOPED_TRACE(byClick ? "clicked into" : "chosen from a task bar");
            ASSERT_TRUE(typedInto.typeInto());
            const int shown = shows.count;
            const QString choose = byClick ? QStringLiteral("xdotool mousemove --window %1 20 20 click 1")
                                           : QStringLiteral("xdotool windowactivate --sync %1");
            ASSERT_TRUE(actWhileTheAppIsStopped(0.3, clickActs + QStringLiteral(" && sleep 0.05 && ") +
                                                         choose.arg(next.id())));
            // The app gets to the click: the popover opens, and is judged once on view.
            ASSERT_TRUE(waitUntil([&] {
                return shows.count > shown && (!popover.isVisible() || popoverHasTheKeyboard());
            })) << "the popover opened at the click";
            ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("se se")}));
            typed += QStringLiteral("se se");
            EXPECT_TRUE(waitUntil([&] { return next.typed() == typed; }))
                << "typed into the window: " << next.typed().toStdString();
            EXPECT_FALSE(app->hub().sessions().currentSession()) << "the keys reached the popover";
            EXPECT_FALSE(popover.isVisible());
            if (app->hub().sessions().currentSession())
                app->hub().sessions().end(true);
            popover.close();
            ASSERT_TRUE(waitUntil([&] { return !popover.windowHandle(); }));
        }
        EXPECT_EQ(typedInto.typed(), QStringLiteral("aa"));
    }

    // The popover, opened with the keyboard, closes as the user switches to another window (from a task
    // bar, or by a click into it); a click on the item 0.2 s later opens it again: the guard against the
    // click that closed it is for that click alone.
    void expectAClickAfterASwitchToOpenIt(const std::function<bool()> &clickItem)
    {
        OtherWindow other;
        ASSERT_TRUE(other.typeInto());
        PopoverWindow &popover = app->popover();
        for (const bool byClick : {false, true}) {
            SCOPED_TRACE(byClick ? "clicked into" : "chosen from a task bar");
            ASSERT_TRUE(clickItem());
            ASSERT_TRUE(waitUntil([this] { return popoverHasTheKeyboard(); }));
            ASSERT_TRUE(byClick ? other.click() : other.activate());
            ASSERT_TRUE(waitUntil([&] { return !popover.isVisible(); }));
            // On the display's clock, which stamps the click, and the app's.
            letDisplayTimePass(0.2);
            fakes.clock.advance(0.2);
            ASSERT_TRUE(clickItem());
            EXPECT_TRUE(waitUntil([this] { return popoverHasTheKeyboard(); })) << "opened again";
            popover.close();
            ASSERT_TRUE(waitUntil([&] { return !popover.windowHandle(); }));
        }
    }

    // Launches the app and answers the bus name of the item it registers ("" when none does), once
    // the launch has settled.
    QString launchWithItem()
    {
        const QStringList before = registeredItems();
        app = std::make_unique<StillwickApp>(seams());
        app->launch({QStringLiteral("stillwick")});
        const QString item = itemRegisteredSince(before);
        return !item.isEmpty() && launchSettled() ? item : QString();
    }

    // Launches the app into an XEmbed tray and answers Qt's window there, once the launch has
    // settled (null when there is none).
    QWidget *launchIntoXEmbedTray()
    {
        app = std::make_unique<StillwickApp>(seams());
        app->launch({QStringLiteral("stillwick")});
        return launchSettled() ? xembedItemWindow() : nullptr;
    }

    // Launches the app and starts a 25-minute focus session, heard once its first label is:
    // what was sent before a label arrives before it, the bus keeping one sender's order. Null
    // when no item registers.
    std::unique_ptr<LabelListener> launchIntoASession()
    {
        const QString item = launchWithItem();
        if (item.isEmpty())
            return nullptr;
        auto listener = std::make_unique<LabelListener>(item);
        app->hub().startSession(app->hub().modes().mode(std::nullopt, ModeKind::focus), 25 * 60);
        if (!waitUntil([&] { return listener->labels.contains(QStringLiteral("25:00/00:00")); }))
            return nullptr;
        return listener;
    }

    QTemporaryDir home;
    FakePlatform fakes;
    X11KeyboardActivity desktopKeyboard;
    LogCapture log;
    std::unique_ptr<StillwickApp> app;

private:
    std::unique_ptr<StandInPanel> m_hostPanel;
};

TEST_F(DesktopApp, WithATrayTheItemRegistersAndItsPopoverRunsASession)
{
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "the watcher makes a tray";
    const QString item = launchWithItem();
    ASSERT_TRUE(app->tray().isShown());
    ASSERT_FALSE(item.isEmpty()) << "the item registers";
    EXPECT_EQ(toolTipTitle(item), QStringLiteral("Stillwick"));
    EXPECT_EQ(itemProperty(item, "XAyatanaLabel"), QString()) << "nothing beside the mark while idle";
    EXPECT_EQ(itemProperty(item, "Status"), QStringLiteral("Active"));
    EXPECT_EQ(property(item, QStringLiteral("/StatusNotifierItem"), itemInterface, QStringLiteral("Menu"))
                  .value<QDBusObjectPath>()
                  .path(),
              QStringLiteral("/NO_DBUSMENU"))
        << "no menu: a click opens the popover";
    const QList<int> sides = pixmapSides(item);
    EXPECT_TRUE(sides.contains(22) && sides.contains(24)) << sides.size();
    LabelListener listener(item);

    QDBusMessage activate = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                           itemInterface, QStringLiteral("Activate"));
    activate << 40 << 10;
    call(activate);
    // Opened with the keyboard, as the user's click asked: a popover without it closes.
    ASSERT_TRUE(waitUntil([this] { return popoverHasTheKeyboard(); }));
    EXPECT_EQ(app->popover().width(), 288);

    ASSERT_NE(popoverButton("startButton"), nullptr);
    popoverButton("startButton")->click();
    SessionManager &sessions = app->hub().sessions();
    ASSERT_TRUE(sessions.currentSession());
    EXPECT_EQ(sessions.currentSession()->status, SessionStatus::running);
    EXPECT_EQ(toolTipTitle(item), QStringLiteral("25m left"));
    EXPECT_EQ(itemProperty(item, "XAyatanaLabel"), QStringLiteral("25:00"));
    fakes.clock.advance(61);
    EXPECT_EQ(toolTipTitle(item), QStringLiteral("24m left"));
    // Read one by one and all at once, and heard as each changes.
    EXPECT_EQ(itemProperty(item, "XAyatanaLabel"), QStringLiteral("23:59"));
    EXPECT_EQ(itemProperty(item, "XAyatanaLabelGuide"), QStringLiteral("00:00"));
    const QVariantMap all = allProperties(item);
    EXPECT_EQ(all.value(QStringLiteral("XAyatanaLabel")).toString(), QStringLiteral("23:59"));
    EXPECT_EQ(all.value(QStringLiteral("XAyatanaLabelGuide")).toString(), QStringLiteral("00:00"));
    EXPECT_TRUE(all.contains(QStringLiteral("IconPixmap")));
    EXPECT_TRUE(waitUntil([&] { return listener.labels.contains(QStringLiteral("23:59/00:00")); }))
        << listener.labels.join(QLatin1Char(' ')).toStdString();

    popoverButton("pauseButton")->click();
    EXPECT_EQ(sessions.currentSession()->status, SessionStatus::paused);
    EXPECT_EQ(toolTipTitle(item), QStringLiteral("Paused · 24m left"));
    fakes.clock.advance(30);
    EXPECT_EQ(toolTipTitle(item), QStringLiteral("Paused · 24m left"));

    popoverButton("endButton")->click();
    EXPECT_FALSE(sessions.currentSession());
    ASSERT_FALSE(sessions.archive().sessions.isEmpty());
    EXPECT_EQ(sessions.archive().sessions.constLast().status, SessionStatus::cancelled);
    EXPECT_EQ(toolTipTitle(item), QStringLiteral("Stillwick"));
    EXPECT_EQ(itemProperty(item, "XAyatanaLabel"), QString());
    EXPECT_TRUE(log.problems().isEmpty()) << log.problems().join(QLatin1Char('\n')).toStdString();
}

// A host may read all of the item's pictures at each NewIcon: it is sent when the picture
// changes, once a minute and each second of the last minute, while the label ticks each second.
TEST_F(DesktopApp, WithATrayTheItemSendsANewIconOnlyWhenItsPictureChanges)
{
    const std::unique_ptr<LabelListener> heard = launchIntoASession();
    ASSERT_TRUE(heard) << "the item registers and its session's label is heard";
    LabelListener &listener = *heard;

    listener.icons = 0;
    listener.labels.clear();
    for (int tick = 0; tick < 61; ++tick)
        fakes.clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return listener.labels.contains(QStringLiteral("23:59/00:00")); }));
    EXPECT_EQ(listener.labels.size(), 61) << "the label ticks each second";
    EXPECT_EQ(listener.icons, 1) << "the minutes went from 25 to 24 once";

    fakes.clock.advance(23 * 60 - 2); // 1:01 left
    ASSERT_TRUE(waitUntil([&] { return listener.labels.contains(QStringLiteral("01:01/00:00")); }));
    listener.icons = 0;
    for (int tick = 0; tick < 60; ++tick)
        fakes.clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return listener.labels.contains(QStringLiteral("00:01/00:00")); }));
    EXPECT_EQ(listener.icons, 60) << "\"1\" at 1:00, then each second from \"59s\" to \"1s\"";
    EXPECT_TRUE(log.problems().isEmpty()) << log.problems().join(QLatin1Char('\n')).toStdString();
}

// xfce4-panel's host reads the whole item, its pictures with it, after each signal that says a
// part of it changed. A minute of a running session, outside the last one, costs it little to
// read, while the label ticks each second for the trays that show it.
TEST_F(DesktopApp, WithATrayThatReadsTheWholeItemAtEachChangeAMinuteOfASessionIsReadInFewBytes)
{
    const std::unique_ptr<LabelListener> heard = launchIntoASession();
    ASSERT_TRUE(heard) << "the item registers and its session's label is heard";
    LabelListener &listener = *heard;
    const HostReads before = settledHostReads(listener.item);

    listener.labels.clear();
    for (int tick = 0; tick < 60; ++tick)
        fakes.clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return listener.labels.contains(QStringLiteral("24:00/00:00")); }));
    const HostReads after = settledHostReads(listener.item);
    EXPECT_GT(after.answered, before.answered) << "the minute's new picture is read";
    EXPECT_LE(after.bytes - before.bytes, 100'000u) << after.answered - before.answered << " reads";
    EXPECT_EQ(listener.labels.size(), 60) << "the label ticks each second";
    EXPECT_TRUE(log.problems().isEmpty()) << log.problems().join(QLatin1Char('\n')).toStdString();
}

// The host says where the click was, in the desktop's device pixels: the popover opens by that
// point in the app's own (this runs at 1x and 2x), not at the pointer, whatever the click;
// (0, 0) says nothing, and then the pointer is the place.
TEST_F(DesktopApp, WithATrayThePopoverOpensByThePointTheTrayGives)
{
    const QString item = launchWithItem();
    ASSERT_FALSE(item.isEmpty()) << "the item registers";
    QCursor::setPos(100, 700);
    ASSERT_TRUE(waitUntil([] { return QCursor::pos() == QPoint(100, 700); }));
    PopoverWindow &popover = app->popover();
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();

    for (const char *method : {"Activate", "SecondaryActivate", "ContextMenu"}) {
        call(itemCall(item, method, qRound(1000 * ratio), qRound(20 * ratio)));
        // Placed by the window manager, which then gives it the focus.
        ASSERT_TRUE(waitUntil([this] { return popoverHasTheKeyboard(); })) << method;
        EXPECT_EQ(onScreen(popover).topLeft(), QPoint(1000 - 288 / 2, 21)) << method << ": under the point";
        popover.close();
        ASSERT_TRUE(waitUntil([&] { return !popover.isVisible(); }));
        fakes.clock.advance(1); // past the guard against the closing click
    }

    call(itemCall(item, "Activate", 0, 0));
    ASSERT_TRUE(waitUntil([this] { return popoverHasTheKeyboard(); }));
    EXPECT_EQ(onScreen(popover).left(), 0) << "centred on the pointer, kept inside the screen";
    EXPECT_EQ(onScreen(popover).bottom(), 699) << "just above the pointer";
}

// The popover takes the keyboard from the window the user was typing into, as the user clicked
// the item, but holds no grab: a screen locker gets the keyboard and the pointer while it is open,
// as it opens and through the session started from it. It closes on Escape, when another window
// takes the focus or is clicked, and on a click on the item; the click that just closed it does not
// open it again, a click after another window took the focus does.
TEST_F(DesktopApp, WithATrayThePopoverTakesTheKeyboardAndHoldsNoGrab)
{
    const QString item = launchWithItem();
    ASSERT_FALSE(item.isEmpty()) << "the item registers";
    OtherWindow other;
    ScreenLocker locker;
    PopoverWindow &popover = app->popover();
    const auto hasTheKeyboard = [this] { return popoverHasTheKeyboard(); };
    // A click on the item, by the point the tray gives: bottom right, away from the other window.
    const auto opensWithTheKeyboard = [&] {
        return clickItem(item) && waitUntil([&] { return popover.isVisible(); }) && waitUntil(hasTheKeyboard);
    };

    ASSERT_TRUE(other.typeInto());
    ASSERT_TRUE(clickItem(item));
    ASSERT_TRUE(waitUntil([&] { return popover.isVisible(); }));
    EXPECT_TRUE(locker.grabsKeyboard()) << "as it opens";
    EXPECT_TRUE(locker.grabsPointer()) << "as it opens";
    EXPECT_TRUE(waitUntil(hasTheKeyboard)) << "the window manager gives it the focus";

    // Its keys: Return on Start, where the keyboard is as it opens; then the ring is on Pause.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([&] { return app->hub().sessions().currentSession().has_value(); }));
    EXPECT_TRUE(waitUntil([] {
        return FocusRing::shown() && FocusRing::shown()->target() &&
               FocusRing::shown()->target()->objectName() == QLatin1String("pauseButton");
    })) << "the ring shows where the keys are";
    int elapsed = 0;
    for (const int seconds : {20, 60}) {
        fakes.clock.advance(seconds - std::exchange(elapsed, seconds));
        QCoreApplication::processEvents();
        EXPECT_TRUE(popover.isVisible()) << seconds << " s into the session, with its countdown";
        EXPECT_TRUE(locker.grabsKeyboard()) << seconds << " s into the session";
        EXPECT_TRUE(locker.grabsPointer()) << seconds << " s into the session";
    }
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([&] { return !popover.isVisible(); })) << "Escape closes it";

    fakes.clock.advance(1);
    ASSERT_TRUE(opensWithTheKeyboard());
    ASSERT_TRUE(other.activate());
    EXPECT_TRUE(waitUntil([&] { return !popover.isVisible(); })) << "another window took the focus";
    EXPECT_TRUE(opensWithTheKeyboard()) << "a click on the item after that";

    ASSERT_TRUE(other.click());
    EXPECT_TRUE(waitUntil([&] { return !popover.isVisible(); })) << "a click on another window";

    fakes.clock.advance(1);
    ASSERT_TRUE(opensWithTheKeyboard());
    ASSERT_TRUE(clickItem(item));
    EXPECT_TRUE(waitUntil([&] { return !popover.isVisible(); })) << "a click on the item";
    EXPECT_FALSE(waitUntil([&] { return popover.isVisible(); }, 500)) << "opened again by that click";
    EXPECT_TRUE(log.problems().isEmpty()) << log.problems().join(QLatin1Char('\n')).toStdString();
}

TEST_F(DesktopApp, WithATrayEachClickOpensThePopoverAndTheClosedMainWindowStaysClosed)
{
    const QString item = launchWithItem();
    ASSERT_FALSE(item.isEmpty()) << "the item registers";
    // By the point the tray gives: bottom right, away from the other window.
    expectEachClickToOpenThePopoverAlone([&] { return clickItem(item); });
}

// Another application's window takes the keyboard as the popover opens, before the app has heard
// from the window manager, which deals with the two in whichever order: each time the popover ends
// with the keyboard, or closed, and is not left up without the focus; and the main window, closed,
// never comes forward. The app opens the popover itself (an XEmbed tray's click is its own) or at
// the tray host's call, and the other window is chosen (from a task bar, a pager) or clicked.
TEST_F(DesktopApp,
       WithATrayAnOpeningRacedByAnotherWindowLeavesNoPopoverWithoutTheFocusNorTheMainWindowForward)
{
    const QString item = launchWithItem();
    ASSERT_FALSE(item.isEmpty()) << "the item registers";
    ASSERT_TRUE(closeTheMainWindow());
    OtherWindow other;
    ASSERT_TRUE(other.typeInto());
    PopoverWindow &popover = app->popover();
    for (int opening = 1; opening <= 20; ++opening) {
        if (opening % 2)
            popover.open(QRect(1000, 700, 1, 1));
        else
            ASSERT_TRUE(clickItem(item)) << "opening " << opening;
        // xdotool holds the test, and its events, until the other window is the active one.
        ASSERT_TRUE(opening % 4 < 2 ? other.activate() : other.click()) << "opening " << opening;
        // However long the window manager took to hand the popover the focus, it has had it by now.
        fakes.clock.advance(PopoverWindow::focusGraceSeconds);
        EXPECT_TRUE(waitUntil([&] { return !popover.isVisible() || popoverHasTheKeyboard(); }))
            << "opening " << opening << ": up without the focus";
        EXPECT_EQ(app->windows().window(), nullptr)
            << "opening " << opening << ": the main window came forward";
        popover.close();
        ASSERT_TRUE(waitUntil([&] { return !popover.windowHandle(); })) << "its native window given back";
        fakes.clock.advance(1);
    }
}

// Another window takes the keyboard after the click on the item, before the popover is up: here a
// program that comes forward by itself while the window manager is stalled, so that it comes first
// whatever the machine's load. The popover closes and never takes the keyboard: what the user types
// next goes to that window, and starts no session in the popover. It took the focus as it came up,
// and the keys with it.
TEST_F(DesktopApp, WithATrayAWindowThatTookTheKeyboardAsThePopoverOpenedKeepsIt)
{
    const QString item = launchWithItem();
    ASSERT_FALSE(item.isEmpty()) << "the item registers";
    ASSERT_TRUE(closeTheMainWindow());
    OtherWindow typedInto;
    OtherWindow next(QStringLiteral("StillwickNext"));
    ASSERT_TRUE(typedInto.typeInto());
    PopoverWindow &popover = app->popover();
    {
        StalledWindowManager stalled;
        ASSERT_TRUE(stalled.isStalled());
        call(itemCall(item, "Activate", 1000, 700));
        ASSERT_TRUE(popover.isVisible()) << "opening";
        ASSERT_TRUE(next.takeTheKeyboard());
    }
    EXPECT_TRUE(waitUntil([&] { return !popover.isVisible(); })) << "closed as it came up";
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("se se")}));
    EXPECT_TRUE(waitUntil([&] { return next.typed() == QLatin1String("se se"); }))
        << "typed into the window: " << next.typed().toStdString();
    EXPECT_FALSE(app->hub().sessions().currentSession()) << "the keys reached the popover";
    EXPECT_EQ(typedInto.typed(), QStringLiteral("a"));
}

// The app is busy for 0.3 s as the tray item is clicked, and the user chooses another window
// meanwhile and types there: the popover, judged at the click's own time however late the app gets
// to it, closes, and the keys stay in that window.
TEST_F(DesktopApp, WithATrayAWindowChosenAsTheAppWasBusyWithTheClickKeepsTheKeys)
{
    const QString item = launchWithItem();
    ASSERT_FALSE(item.isEmpty()) << "the item registers";
    expectAWindowChosenAsTheAppWasBusyToKeepTheKeys(itemClickActs(item));
}

// A switch to another window closes the popover; a click on the item soon after opens it again.
TEST_F(DesktopApp, WithATrayAClickAfterASwitchToAnotherWindowOpensThePopover)
{
    const QString item = launchWithItem();
    ASSERT_FALSE(item.isEmpty()) << "the item registers";
    expectAClickAfterASwitchToOpenIt([&] { return clickItem(item); });
}

// A host may relay a click on its item well after the press (busy itself, or at the release): the
// click is judged at its press. The press of the click that opens the popover, seen after it opened,
// does not close it; the press of a click on the item while it is open closes it, as any press
// outside it does, and the host's call for it, 0.5 s later, does not open it again.
TEST_F(DesktopApp, WithATrayAClickTheHostRelaysLateIsJudgedAtItsPress)
{
    const QString item = launchWithItem();
    ASSERT_FALSE(item.isEmpty()) << "the item registers";
    OtherWindow other;
    ASSERT_TRUE(other.typeInto());
    PopoverWindow &popover = app->popover();
    const auto relayLate = [&] {
        letDisplayTimePass(0.5);
        fakes.clock.advance(0.5);
        return call(itemCall(item, "Activate", 1000, 700)).type() == QDBusMessage::ReplyMessage;
    };
    ASSERT_TRUE(pressOnTheItem());
    ASSERT_TRUE(relayLate());
    EXPECT_TRUE(waitUntil([this] { return popoverHasTheKeyboard(); })) << "opened";
    EXPECT_FALSE(waitUntil([&] { return !popover.isVisible(); }, 500)) << "closed by its own press";

    ASSERT_TRUE(pressOnTheItem());
    EXPECT_TRUE(waitUntil([&] { return !popover.isVisible(); })) << "closed by the press on the item";
    ASSERT_TRUE(relayLate());
    EXPECT_FALSE(waitUntil([&] { return popover.isVisible(); }, 500))
        << "opened again by the click that closed it";
}

// The window manager stalls as the popover opens (busy, or stopped a moment): the popover waits for
// it, however long it takes to put it on view, and then takes the keyboard. Its look for the focus
// counted from the request, and closed it while the window manager had not yet shown it.
TEST_F(DesktopApp, WithATrayAPopoverOpenedAsTheWindowManagerStallsTakesTheKeyboardOnceOnView)
{
    const QString item = launchWithItem();
    ASSERT_FALSE(item.isEmpty()) << "the item registers";
    OtherWindow other;
    ASSERT_TRUE(other.typeInto());
    PopoverWindow &popover = app->popover();
    const auto onView = [&] { return popover.windowHandle() && popover.windowHandle()->isExposed(); };
    {
        StalledWindowManager stalled;
        ASSERT_TRUE(stalled.isStalled());
        call(itemCall(item, "Activate", 1000, 700));
        fakes.clock.advance(2);
        // Two seconds on the app's clock, and as long on the desktop's, stalled.
        EXPECT_FALSE(waitUntil([&] { return !popover.isVisible() || onView(); }, 2000))
            << (popover.isVisible() ? "on view under a stopped window manager" : "closed before it was up");
    }
    EXPECT_TRUE(waitUntil([this] { return popoverHasTheKeyboard(); })) << "up, with the keyboard";
    fakes.clock.advance(PopoverWindow::focusGraceSeconds);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntil([&] { return app->hub().sessions().currentSession().has_value(); }))
        << "Return on Start, in the popover";
    EXPECT_TRUE(popover.isVisible());
    EXPECT_EQ(other.typed(), QStringLiteral("a"));
}

// As the popover opens, another client holds the keyboard a moment (a screen locker, a global
// shortcut): Qt lets the popover go, the desktop's focus staying on it, and says nothing more when
// another window takes the focus while the keyboard is still held. The popover does not stay up
// without the focus.
TEST_F(DesktopApp, WithATrayAPopoverThatLostTheFocusWhileAnotherClientHeldTheKeyboardCloses)
{
    const QString item = launchWithItem();
    ASSERT_FALSE(item.isEmpty()) << "the item registers";
    OtherWindow other;
    ASSERT_TRUE(other.typeInto());
    ScreenLocker locker;
    PopoverWindow &popover = app->popover();
    call(itemCall(item, "Activate", 1000, 700));
    ASSERT_TRUE(waitUntil([this] { return popoverHasTheKeyboard(); }));
    // Open a while: the look after its opening found it with the focus.
    fakes.clock.advance(PopoverWindow::focusGraceSeconds + 30);

    ASSERT_TRUE(locker.lock());
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() != &popover; })) << "Qt lets it go";
    EXPECT_FALSE(waitUntil([&] { return !popover.isVisible(); }, 300))
        << "the desktop's focus is still on it";
    ASSERT_TRUE(other.activate());
    locker.unlock();
    EXPECT_TRUE(waitUntil([&] { return !popover.isVisible(); })) << "up without the focus";
}

// The popover is no task of its own: the window manager keeps it out of the task bar and the
// pager, at every opening, though each shows a native window made afresh.
TEST_F(DesktopApp, WithATrayThePopoverStaysOutOfTheTaskBarAndThePager)
{
    const QString item = launchWithItem();
    ASSERT_FALSE(item.isEmpty()) << "the item registers";
    PopoverWindow &popover = app->popover();
    const xcb_atom_t skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom("_NET_WM_STATE_SKIP_PAGER");
    for (int opening = 1; opening <= 3; ++opening) {
        call(itemCall(item, "Activate", 1000, 700));
        ASSERT_TRUE(waitUntil([this] { return popoverHasTheKeyboard(); })) << "opening " << opening;
        const QList<xcb_atom_t> state = atomsOf(popover.winId(), "_NET_WM_STATE");
        EXPECT_TRUE(state.contains(skipTaskbar)) << "opening " << opening;
        EXPECT_TRUE(state.contains(skipPager)) << "opening " << opening;
        popover.close();
        ASSERT_TRUE(waitUntil([&] { return !popover.windowHandle(); })) << "its native window given back";
        fakes.clock.advance(1);
    }
}

// The Ayatana indicators' host reads pictures by name only: the item names a file of its
// picture, a new one for each picture, and the old one goes.
TEST_F(DesktopApp, WithATrayThatReadsIconsByNameTheItemNamesAFileOfItsPicture)
{
    const QString indicator = QStringLiteral("org.ayatana.indicator.application");
    ASSERT_TRUE(QDBusConnection::sessionBus().registerService(indicator));
    const auto release = qScopeGuard([&] { QDBusConnection::sessionBus().unregisterService(indicator); });
    const QString item = launchWithItem();
    ASSERT_FALSE(item.isEmpty()) << "the item registers";
    const QString idle = itemProperty(item, "IconName");
    ASSERT_TRUE(QFileInfo(idle).isAbsolute()) << idle.toStdString();
    const QImage picture(idle);
    EXPECT_FALSE(picture.isNull()) << idle.toStdString();
    EXPECT_EQ(picture.height(), 22);

    app->hub().startSession(app->hub().modes().mode(std::nullopt, ModeKind::focus), 25 * 60);
    const QString running = itemProperty(item, "IconName");
    EXPECT_NE(running, idle);
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_FALSE(QFileInfo::exists(idle));
    app.reset();
    EXPECT_FALSE(QFileInfo::exists(running)) << "nothing left behind";
}

TEST_F(DesktopApp, WithATrayAProbeRunHasTheItemAndHandlesItsLinks)
{
    const QStringList before = registeredItems();
    app = std::make_unique<StillwickApp>(seams());
    // The probe waits on the fake clock, so it runs for as long as the test looks.
    app->launch({QStringLiteral("stillwick"), QStringLiteral("--demo-overlay"), QStringLiteral("end"),
                 QStringLiteral("stillwick://focus?v=1&taskId=t1&title=Essay")});
    EXPECT_TRUE(app->tray().isShown());
    EXPECT_FALSE(itemRegisteredSince(before).isEmpty()) << "the item registers";
    ASSERT_TRUE(app->hub().focusLinks().pending()) << "signed out: the link is held";
    EXPECT_EQ(app->hub().focusLinks().pending()->taskID, QStringLiteral("t1"));
    EXPECT_TRUE(log.messages().filter(QStringLiteral("does not understand")).isEmpty())
        << "the probe's value is not taken for a link";
}

TEST_F(DesktopApp, WithATrayANoticesActionBringsTheMainWindowForward)
{
    app = std::make_unique<StillwickApp>(seams());
    app->launch({QStringLiteral("stillwick")});
    ASSERT_TRUE(waitUntil([&] { return app->windows().window() && app->windows().window()->isVisible(); }));
    app->windows().window()->close();
    ASSERT_TRUE(waitUntil([&] { return !app->windows().window(); })) << "closed and released";

    app->hub().startSession(app->hub().modes().mode(std::nullopt, ModeKind::focus), 60);
    fakes.clock.advance(60);
    ASSERT_TRUE(waitUntil([&] { return !fakes.notifications.posted().isEmpty(); }));
    fakes.notifications.invoke(QStringLiteral("START_ANOTHER"));
    ASSERT_TRUE(app->hub().sessions().currentSession());
    ASSERT_TRUE(app->windows().window()) << "the session's window comes back";
    EXPECT_TRUE(app->windows().window()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == app->windows().window(); }))
        << "and takes the focus";
}

// The icon Qt puts in an XEmbed tray (tint2) is a window of the app's own, repainted at every
// new picture: only when the picture changes, as for a status notifier host.
TEST_F(DesktopApp, WithAnXEmbedTrayTheItemIsRepaintedOnlyWhenItsPictureChanges)
{
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "tint2's tray";
    app = std::make_unique<StillwickApp>(seams());
    app->launch({QStringLiteral("stillwick")});
    ASSERT_TRUE(app->tray().isShown());
    QWidget *trayWindow = xembedItemWindow();
    ASSERT_NE(trayWindow, nullptr) << "Qt's window in the tray";
    EventCounter counter(trayWindow, QEvent::Paint);
    app->hub().startSession(app->hub().modes().mode(std::nullopt, ModeKind::focus), 25 * 60);
    ASSERT_TRUE(waitUntil([&] { return counter.count > 0; })) << "the session's first picture";

    const int started = counter.count;
    for (int second = 0; second < 59; ++second) {
        fakes.clock.advance(1);
        QCoreApplication::processEvents();
    }
    // A repaint asked for would come within this.
    EXPECT_FALSE(waitUntil([&] { return counter.count > started; }, 1000))
        << "25:00 to 24:01, the minutes standing at 25: " << counter.count - started << " repaints";
    fakes.clock.advance(1);
    EXPECT_TRUE(waitUntil([&] { return counter.count > started; })) << "24:00: the minutes go to 24";
}

// In an XEmbed tray (tint2) the click on the item is the app's own: the popover opens with the
// keyboard, taken from the window the user was typing into, and holds no grab; the next click on
// the item closes it, and does not open it again.
TEST_F(DesktopApp, WithAnXEmbedTrayAClickOnTheItemOpensThePopoverWithTheKeyboardAndNoGrab)
{
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "tint2's tray";
    QWidget *trayWindow = launchIntoXEmbedTray();
    ASSERT_NE(trayWindow, nullptr) << "Qt's window in the tray";
    const auto clickItem = [&] { return clickXEmbedItem(*trayWindow); };
    OtherWindow other;
    ScreenLocker locker;
    PopoverWindow &popover = app->popover();

    ASSERT_TRUE(other.typeInto());
    ASSERT_TRUE(clickItem());
    ASSERT_TRUE(waitUntil([&] { return popover.isVisible(); }));
    EXPECT_TRUE(locker.grabsKeyboard());
    EXPECT_TRUE(locker.grabsPointer());
    EXPECT_TRUE(waitUntil([this] { return popoverHasTheKeyboard(); }));
    ASSERT_TRUE(clickItem());
    EXPECT_TRUE(waitUntil([&] { return !popover.isVisible(); })) << "a click on the item closes it";
    EXPECT_FALSE(waitUntil([&] { return popover.isVisible(); }, 500)) << "and does not open it again";
}

// A press on a panel's empty part, which takes no focus, closes the popover, as it would close a
// menu.
TEST_F(DesktopApp, WithATrayAPressOnAPanelThatTakesNoFocusClosesThePopover)
{
    const QString item = launchWithItem();
    ASSERT_FALSE(item.isEmpty()) << "the item registers";
    ASSERT_TRUE(hostPanel().isShown());
    expectAPressOnNothingToCloseIt([&] { return clickItem(item); }, hostPanel().place().center());
}

// A press on the tray's panel beside the item, a part that takes no focus, closes the popover.
TEST_F(DesktopApp, WithAnXEmbedTrayAPressOnThePanelBesideTheItemClosesThePopover)
{
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "tint2's tray";
    QWidget *trayWindow = launchIntoXEmbedTray();
    ASSERT_NE(trayWindow, nullptr) << "Qt's window in the tray";
    const QRect icon = onScreen(*trayWindow);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // On the panel, which spans the screen's bottom, at the end away from the item.
    const QPoint beside(icon.center().x() < screen.center().x() ? screen.right() - 20 : screen.left() + 20,
                        icon.center().y());
    expectAPressOnNothingToCloseIt([&] { return clickXEmbedItem(*trayWindow); }, beside);
}

// The same in an XEmbed tray, whose item is a window of the app's own, clicked as the user does.
TEST_F(DesktopApp, WithAnXEmbedTrayEachClickOpensThePopoverAndTheClosedMainWindowStaysClosed)
{
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "tint2's tray";
    QWidget *trayWindow = launchIntoXEmbedTray();
    ASSERT_NE(trayWindow, nullptr) << "Qt's window in the tray";
    expectEachClickToOpenThePopoverAlone([&] { return clickXEmbedItem(*trayWindow); });
}

// The same in an XEmbed tray, whose click the app reads stamped with its time.
TEST_F(DesktopApp, WithAnXEmbedTrayAWindowChosenAsTheAppWasBusyWithTheClickKeepsTheKeys)
{
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "tint2's tray";
    QWidget *trayWindow = launchIntoXEmbedTray();
    ASSERT_NE(trayWindow, nullptr) << "Qt's window in the tray";
    expectAWindowChosenAsTheAppWasBusyToKeepTheKeys(
        QStringLiteral("xdotool mousemove --window %1 11 11 click 1").arg(trayWindow->winId()));
}

TEST_F(DesktopApp, WithAnXEmbedTrayAClickAfterASwitchToAnotherWindowOpensThePopover)
{
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "tint2's tray";
    QWidget *trayWindow = launchIntoXEmbedTray();
    ASSERT_NE(trayWindow, nullptr) << "Qt's window in the tray";
    expectAClickAfterASwitchToOpenIt([&] { return clickXEmbedItem(*trayWindow); });
}

TEST_F(DesktopApp, WithALateTrayTheItemAppearsWhenItStartsAndAgainAfterItRestarts)
{
    app = std::make_unique<StillwickApp>(seams());
    app->launch({QStringLiteral("stillwick")});
    EXPECT_FALSE(app->tray().isShown()) << "no tray yet";
    {
        StandInWatcher panel;
        ASSERT_TRUE(panel.isReady());
        EXPECT_TRUE(waitUntil([&] { return app->tray().isShown(); }));
        EXPECT_TRUE(waitUntil([] { return !registeredItems().isEmpty(); })) << "the item registers";
    }
    StandInWatcher restarted;
    ASSERT_TRUE(restarted.isReady());
    QStringList items;
    ASSERT_TRUE(waitUntil([&] { return !(items = registeredItems()).isEmpty(); })) << "and registers again";
    EXPECT_EQ(toolTipTitle(items.constFirst().section(QLatin1Char('/'), 0, 0)), QStringLiteral("Stillwick"));
}

TEST_F(DesktopApp, WithoutATrayTheMainWindowOpensAndClosingItKeepsTheAppRunning)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "no watcher, no XEmbed tray";
    app = std::make_unique<StillwickApp>(seams());
    app->launch({QStringLiteral("stillwick")});
    EXPECT_FALSE(app->tray().isShown());
    const QStringList said = log.messages().filter(QStringLiteral("no system tray"));
    EXPECT_EQ(said.size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(waitUntil([&] { return app->windows().window() && app->windows().window()->isVisible(); }));
    // Quitting on the last window's close happens only inside the application's own loop, so
    // the window is closed from there; a quit would end the loop before the exit queued after it.
    QTimer::singleShot(0, qApp, [this] {
        app->windows().window()->close();
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(7); }, Qt::QueuedConnection);
    });
    EXPECT_EQ(QCoreApplication::exec(), 7) << "the app lives on without a window";
    const MainWindow *window = app->windows().window();
    EXPECT_TRUE(!window || !window->isVisible()) << "closed (and, once released, gone)";
}

} // namespace

#include "TrayDesktopTest.moc"
