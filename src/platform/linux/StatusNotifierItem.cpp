/*
 * Puts the app's tray item on the session bus and keeps the desktop's watcher told of it. create()
 * opens the connection, exports the object and only then takes the bus name; show() sends the
 * first registration, and a watcher that appears later gets another. The setters store a value
 * before they signal it, because hosts answer the signal by reading the properties back through
 * the adaptor. Hosts that read files alone also get each picture as a PNG, which lives as long as
 * it is the current one.
 */
#include "StatusNotifierItem.h"

#include "Logging.h"
#include "StatusNotifierItemAdaptor.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace stillwick {
namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString itemServiceFormat = QStringLiteral("org.kde.StatusNotifierItem-%1-%2");
// The file picture's size: the indicators' own.
constexpr int iconFileSide = 22;

// The Ayatana indicators' host (and Unity's before it) reads pictures by name only, so it gets a
// file, as Qt's own item gives it: found by its service names, its watcher's program, or the
// desktop's name.
bool hostReadsFilesOnly(const QDBusConnection &bus)
{
    // Null when the bus is not connected; the host then counts as one that takes pixmaps.
    QDBusConnectionInterface *names = bus.interface();
    if (!names)
        return false;
    for (const char *service : {"org.ayatana.indicator.application", "com.canonical.indicator.application"}) {
        if (names->isServiceRegistered(QString::fromLatin1(service)))
            return true;
    }
    // An error reply, as when no watcher runs, gives 0 here, and the program check is skipped.
    const uint pid = names->servicePid(watcherService).value();
    if (pid != 0) {
        const QString program = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (QFileInfo(program).fileName().endsWith(QLatin1String("indicator-application-service")))
            return true;
    }
    // The variable is a colon-separated list, and a whole entry must match: "Unity:Unity7:ubuntu"
    // does, "Unity7" alone does not.
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP")
        .split(QLatin1Char(':'))
        .contains(QStringLiteral("Unity"), Qt::CaseInsensitive);
}

QString iconFileTemplate()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/stillwick-tray-XXXXXX.png");
}

} // namespace

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create()
{
    static int made = 0;
    // The counter rises before use, so process 4242 gets "-4242-1" and then "-4242-2"; a failed
    // attempt uses up its number too. The same string names Qt's connection and the bus service.
    const QString service = itemServiceFormat.arg(QCoreApplication::applicationPid()).arg(++made);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, service);
    if (!bus.isConnected()) {
        // The message is read before the connection is dropped. No item exists yet whose
        // destructor would drop it.
        const QString why = bus.lastError().message();
        QDBusConnection::disconnectFromBus(service);
        return Error{QStringLiteral("no session bus for the tray item: ") + why};
    }
    StatusNotifierItemAdaptor::registerTypes();
    // From here the item's destructor does the cleaning up, so the error returns below need none
    // of their own.
    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(bus, service));
    // The object goes up before the name is taken: whoever sees the name finds the item behind it.
    if (!bus.registerObject(itemPath, item.get(), QDBusConnection::ExportAdaptors))
        return Error{QStringLiteral("the tray item's object could not be put on the session bus: ") +
                     bus.lastError().message()};
    if (!bus.registerService(service))
        return Error{QStringLiteral("the tray item's name %1 could not be taken on the session bus: %2")
                         .arg(service, bus.lastError().message())};
    return item;
}

// The kind of host is asked once, here, with blocking calls to the bus, and the answer stands for
// the item's life.
StatusNotifierItem::StatusNotifierItem(const QDBusConnection &bus, const QString &service)
    : m_bus(bus), m_service(service), m_adaptor(new StatusNotifierItemAdaptor(this)),
      m_hostReadsFilesOnly(hostReadsFilesOnly(bus))
{
    // A panel that restarts, or one that starts after another went away, learns of the item anew.
    auto *watcher =
        new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    // Before show() a starting watcher is ignored, as show() registers the item itself.
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (m_shown)
            registerWithWatcher();
    });
}

StatusNotifierItem::~StatusNotifierItem()
{
    m_bus.unregisterObject(itemPath);
    m_bus.unregisterService(m_service);
    // This only drops Qt's name for the connection; it closes once the last copies, m_bus among
    // them, are gone.
    QDBusConnection::disconnectFromBus(m_service);
}

void StatusNotifierItem::show()
{
    if (m_shown)
        return;
    m_shown = true;
    registerWithWatcher();
}

void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_service;
    // Asynchronous, so a slow watcher does not hold up the app. With no watcher running the call
    // ends in the warning below, and the service watcher tries again when one starts.
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        if (finished->isError())
            qCWarning(lcPlatform, "the tray did not take the app's item: %s",
                      qUtf8Printable(finished->error().message()));
    });
}

void StatusNotifierItem::setIcon(const QIcon &icon)
{
    // Icons are not compared, so each call signals. The file is written before NewIcon, which
    // carries no picture: a host that reads IconName on hearing it must find the new path.
    m_icon = icon;
    if (m_hostReadsFilesOnly)
        writeIconFile();
    Q_EMIT m_adaptor->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString &text)
{
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    Q_EMIT m_adaptor->NewToolTip();
}

void StatusNotifierItem::setLabel(const QString &text, const QString &widest)
{
    // A change in either text sends both.
    if (text == m_label && widest == m_labelGuide)
        return;
    m_label = text;
    m_labelGuide = widest;
    Q_EMIT m_adaptor->XAyatanaNewLabel(m_label, m_labelGuide);
    // Hosts that follow the properties rather than the signal.
    QDBusMessage changed = QDBusMessage::createSignal(
        itemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // The body is the interface, the changed values, and the names of properties to be read again:
    // none, as the values are sent along.
    changed << itemInterface
            << QVariantMap{{QStringLiteral("XAyatanaLabel"), m_label},
                           {QStringLiteral("XAyatanaLabelGuide"), m_labelGuide}}
            << QStringList();
    m_bus.send(changed);
}

QString StatusNotifierItem::iconFile() const
{
    return m_iconFile ? m_iconFile->fileName() : QString();
}

void StatusNotifierItem::writeIconFile()
{
    // A new name for every picture: the host loads a name once.
    auto file = std::make_unique<QTemporaryFile>(iconFileTemplate());
    // An icon with nothing to draw fails in save() and ends here too; the previous file and its
    // name then stay in use.
    if (!file->open() || !m_icon.pixmap(QSize(iconFileSide, iconFileSide)).save(file.get(), "PNG")) {
        qCWarning(lcPlatform, "the tray item's picture could not be written to %s: %s",
                  qUtf8Printable(file->fileName()), qUtf8Printable(file->errorString()));
        return;
    }
    // Closing flushes the PNG, so a host that opens it by name reads it whole.
    file->close();
    // Replacing the old QTemporaryFile deletes its file from the disk, so pictures do not pile up.
    m_iconFile = std::move(file);
}

} // namespace stillwick
