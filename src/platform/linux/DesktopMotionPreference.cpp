/*
 * Works out whether animations should be reduced, from config files first and the settings portal
 * after. The constructor takes the files' answer at once, then subscribes to changes and sends two
 * asynchronous reads. Replies and change signals both end in portalAnswered(), which keeps one
 * remembered answer per desktop setting and combines them. set() is the last step there: it stores
 * the result and emits changed() only when the answer flips.
 */
#include "DesktopMotionPreference.h"

#include "platform/linux/Logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

namespace stillwick {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");

// Each group and key pair is used twice, to ask the portal and to pick out its change signals, so
// both sides must see the same strings.
const QString gnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeKey = QStringLiteral("enable-animations");
const QString kdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kdeKey = QStringLiteral("AnimationDurationFactor");

// The value of `key` in `[section]` of an INI-style file; nothing when absent.
std::optional<QString> iniValue(const QString &path, const QString &section, const QString &key)
{
    // A file that can't be opened gives the same result as one without the key, so callers simply
    // try the next place.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&file);
    QString current;
    std::optional<QString> found;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Takes the text up to the first closing bracket: "[KDE]" has it at index 4, so mid(1,
            // 3) gives "KDE". Lines before the first header belong to an empty section name.
            current = line.mid(1, line.indexOf(QLatin1Char(']')) - 1);
            continue;
        }
        if (current != section)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without an equals sign (-1) and those with nothing before it (0).
        if (equals <= 0)
            continue;
        QString name = line.left(equals).trimmed();
        // KDE marks entries with flags such as "[$e]" after the name.
        if (const qsizetype flags = name.indexOf(QLatin1Char('[')); flags > 0)
            name = name.left(flags);
        if (name == key)
            found = line.mid(equals + 1).trimmed(); // the last entry wins, as in the desktops
    }
    return found;
}

std::optional<bool> parseBool(const QString &text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("true") || lower == QLatin1String("1"))
        return true;
    if (lower == QLatin1String("false") || lower == QLatin1String("0"))
        return false;
    // Any other word is no answer rather than false, so the caller can go on to another source or
    // keep what it has.
    return std::nullopt;
}

std::optional<double> parseNumber(const QVariant &value)
{
    // Going through text lets one parser serve both the files' strings and the portal's numeric
    // values.
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

// Older portals wrap the value of Read in one more variant.
QVariant unwrap(QVariant value)
{
    // A loop, so that a value wrapped any number of times comes out plain, and an unwrapped one
    // passes through untouched.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

QStringList defaultConfigFolders()
{
    // The user's own folder comes before the system-wide ones, and readFiles() relies on that
    // order.
    return QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
}

} // namespace

DesktopMotionPreference::DesktopMotionPreference(QObject *parent)
    : DesktopMotionPreference(QDBusConnection::sessionBus(), defaultConfigFolders(), parent)
{
}

DesktopMotionPreference::DesktopMotionPreference(const QDBusConnection &sessionBus,
                                                 const QStringList &configFolders, QObject *parent)
    : MotionPreference(parent), m_bus(sessionBus)
{
    // Stored directly, without set(): nobody can be connected to changed() while the object is
    // still being built.
    if (const auto answer = readFiles(configFolders)) {
        m_reduces = answer->reduces;
        m_source = answer->source;
    }
    if (!m_bus.isConnected())
        return;
    // Subscribed before the two reads below, so a change made while they are under way is not
    // missed. The slot is named as a string, so its name and signature must match the declaration.
    m_bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QDBusMessage)));
    askPortal(gnomeGroup, gnomeKey);
    askPortal(kdeGroup, kdeKey);
}

std::optional<DesktopMotionPreference::FileAnswer>
DesktopMotionPreference::readFiles(const QStringList &configFolders)
{
    // The first usable value ends the search. Folder order counts before file order: GTK settings
    // in an earlier folder beat kdeglobals in a later one. A value that doesn't parse is passed
    // over like a missing one.
    for (const QString &folder : configFolders) {
        const QString kdeglobals = folder + QStringLiteral("/kdeglobals");
        if (const auto factor = iniValue(kdeglobals, QStringLiteral("KDE"), kdeKey)) {
            // A factor of "0" means reduce, while "0.5" only shortens animations and counts as not
            // reducing.
            if (const auto number = parseNumber(*factor))
                return FileAnswer{*number <= 0, kdeglobals};
        }
        for (const QString &gtk : {QStringLiteral("gtk-4.0"), QStringLiteral("gtk-3.0")}) {
            const QString settings = folder + QLatin1Char('/') + gtk + QStringLiteral("/settings.ini");
            if (const auto enabled =
                    iniValue(settings, QStringLiteral("Settings"), QStringLiteral("gtk-enable-animations"))) {
                if (const auto flag = parseBool(*enabled))
                    return FileAnswer{!*flag, settings};
            }
        }
    }
    return std::nullopt;
}

void DesktopMotionPreference::askPortal(const QString &group, const QString &key)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
    call << group << key;
    // Owned by this object and connected with it as context, so a reply that comes after its
    // destruction calls nothing.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, group, key](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                QDBusPendingReply<QDBusVariant> reply = *w;
                // No portal, or a desktop without that setting: the files' answer stands.
                if (reply.isError())
                    return;
                portalAnswered(group, key, reply.value().variant());
            });
}

void DesktopMotionPreference::settingChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    // The signal carries group, key and value, and arrives for other settings too, hence the
    // filter below.
    if (arguments.size() != 3)
        return;
    const QString group = arguments.at(0).toString();
    const QString key = arguments.at(1).toString();
    if ((group == gnomeGroup && key == gnomeKey) || (group == kdeGroup && key == kdeKey))
        portalAnswered(group, key, arguments.at(2));
}

void DesktopMotionPreference::portalAnswered(const QString &group, const QString &key, const QVariant &raw)
{
    const QVariant value = unwrap(raw);
    if (group == gnomeGroup && key == gnomeKey) {
        // Accepts a real boolean or its text form. An unreadable value leaves the earlier answer
        // in place.
        const auto enabled = value.typeId() == QMetaType::Bool ? std::optional<bool>(value.toBool())
                                                               : parseBool(value.toString());
        if (!enabled)
            return;
        // Negated because the setting says animations are enabled, while the member says they are
        // reduced.
        m_gnomeReduces = !*enabled;
    } else {
        const auto factor = parseNumber(value);
        if (!factor)
            return;
        m_kdeReduces = *factor <= 0;
    }
    // Either desktop asking for less motion is enough. With GNOME's switch on and KDE's factor 0
    // the result is to reduce, and KDE is named as the source. With GNOME's switch off and KDE's
    // factor 1, GNOME is named. If only KDE has answered, it is named whatever it said.
    const bool kdeReduces = m_kdeReduces.value_or(false);
    const bool fromKde = kdeReduces || !m_gnomeReduces;
    set(kdeReduces || m_gnomeReduces.value_or(false),
        QStringLiteral("portal %1 %2").arg(fromKde ? kdeGroup : gnomeGroup, fromKde ? kdeKey : gnomeKey));
}

void DesktopMotionPreference::set(bool reduces, const QString &source)
{
    // Updated even when the answer stays the same, so source() can change without a changed()
    // signal.
    m_source = source;
    if (reduces == m_reduces)
        return;
    m_reduces = reduces;
    qCInfo(lcPlatform, "animations %s (%s)", reduces ? "off" : "on", qUtf8Printable(source));
    Q_EMIT changed();
}

} // namespace stillwick
