/*
 * Decides whether an id is a usable zone by asking Qt's list first and then looking for a zone
 * file in the database folders. The name check has to come before the id is joined to a folder, so
 * that something like "../x" is never looked up as a path.
 */
#include "TimeZones.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace stillwick::TimeZones {
namespace {

// A name inside the database's folder: no absolute path, no "." or ".." and no hidden file.
bool isPlainName(const QByteArray &id)
{
    if (id.isEmpty() || id.size() > 255)
        return false;
    for (const QByteArray &part : id.split('/')) {
        // A leading, trailing or doubled slash gives an empty part, so "/etc/x" and "a//b" fail
        // here.
        if (part.isEmpty() || part.startsWith('.'))
            return false;
        for (const char c : part) {
            const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                 c == '_' || c == '-' || c == '+';
            if (!allowed)
                return false;
        }
    }
    return true;
}

// Where Qt looks for zone files, in its order.
QStringList databaseFolders()
{
    QStringList folders;
    if (const QString tzdir = qEnvironmentVariable("TZDIR"); !tzdir.isEmpty())
        folders.append(tzdir);
    folders << QStringLiteral("/usr/share/zoneinfo") << QStringLiteral("/usr/lib/zoneinfo")
            << QStringLiteral("/usr/share/zoneinfo.default");
    return folders;
}

bool isZoneFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    // Compiled zone files begin with these four bytes; a text table in the same folder, such as
    // "leapseconds", does not.
    return file.open(QIODevice::ReadOnly) && file.read(4) == "TZif";
}

} // namespace

bool isKnown(const QByteArray &id)
{
    if (QTimeZone::isTimeZoneIdAvailable(id))
        return QTimeZone(id).isValid();
    if (!isPlainName(id))
        return false;
    const QString name = QString::fromLatin1(id);
    for (const QString &folder : databaseFolders()) {
        // The file only shows that the name is a zone's; QTimeZone must still be able to load it.
        if (isZoneFile(folder + QLatin1Char('/') + name))
            return QTimeZone(id).isValid();
    }
    return false;
}

QTimeZone system()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone.isValid() ? zone : QTimeZone(QByteArrayLiteral("UTC"));
}

} // namespace stillwick::TimeZones
