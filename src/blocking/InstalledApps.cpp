/*
 * Collects the installed applications on a pool thread and publishes them on the object's own
 * thread. reload() numbers each scan and starts it without stopping earlier ones; publish() uses
 * the numbers to drop results that arrive out of order. scan() and app() share the conversion from
 * a desktop entry, one for whole folders and the other for a single chosen file.
 */
#include "InstalledApps.h"

#include "platform/DesktopEntry.h"
#include "platform/Paths.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

namespace stillwick {
namespace {

bool isApplication(const DesktopEntry &entry)
{
    return entry.type == QLatin1String("Application");
}

InstalledApp toApp(const DesktopEntry &entry)
{
    return {entry.id, InstalledApps::displayName(entry), QFileInfo(entry.path).absoluteFilePath(),
            entry.icon};
}

} // namespace

InstalledApps::InstalledApps(QObject *parent) : InstalledApps(&InstalledApps::scan, parent) {}

InstalledApps::InstalledApps(Scanner scanner, QObject *parent)
    : QObject(parent), m_scanner(std::move(scanner))
{
}

const QStringList &InstalledApps::searchPaths()
{
    static const QStringList paths = [] {
        QStringList list = DesktopEntry::applicationFolders();
        const QString own = QDir::cleanPath(Paths::desktopEntryFolder());
        // The path is cleaned so that the textual comparison can recognise a folder already
        // listed. Appended last, it has the lowest precedence, since scan() keeps the first entry
        // found for an id.
        if (!list.contains(own))
            list.append(own);
        return list;
    }();
    return paths;
}

void InstalledApps::reload()
{
    setLoading(true);
    scanTask(++m_started, searchPaths());
}

QCoro::Task<> InstalledApps::scanTask(quint64 generation, QStringList paths)
{
    QPointer<InstalledApps> self(this);
    // The pool thread touches nothing but the promise; the result comes back to this thread.
    auto promise = std::make_shared<QPromise<QList<InstalledApp>>>();
    QFuture<QList<InstalledApp>> future = promise->future();
    promise->start();
    // The job copies the scanner and shares the promise, so it can finish after this object is
    // destroyed. QPromise cannot be copied, hence the shared pointer.
    QThreadPool::globalInstance()->start([promise, paths, scanner = m_scanner] {
        promise->addResult(scanner(paths));
        promise->finish();
    });
    const QList<InstalledApp> apps = co_await future;
    if (self)
        self->publish(generation, apps);
}

QCoro::Task<> InstalledApps::loadAndWait()
{
    // A filled list is not scanned again, but a reload already under way is still waited for. A
    // scan that found nothing leaves the list empty, so the next call scans once more.
    if (m_apps.isEmpty())
        reload();
    QPointer<InstalledApps> self(this);
    while (self && self->m_isLoading)
        co_await qCoro(this, &InstalledApps::isLoadingChanged);
}

void InstalledApps::publish(quint64 generation, const QList<InstalledApp> &apps)
{
    // If scans 1 and 2 run together and 2 finishes first, m_published becomes 2 and the late
    // result of 1 is dropped, since 1 is not greater than 2.
    if (generation > m_published) {
        m_published = generation;
        if (m_apps != apps) {
            m_apps = apps;
            Q_EMIT appsChanged();
        }
    }
    // The first scan to finish ends the loading state, even with another still running.
    setLoading(false);
}

void InstalledApps::setLoading(bool loading)
{
    // Signals go out on real changes only; loadAndWait() sleeps on this one and tests the flag
    // again after each.
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

QList<InstalledApp> InstalledApps::filtered(const QString &text) const
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    // Only outer spaces and tabs go: two spaces, "fire" and a tab give start 2 and end 6, hence
    // "fire". Blanks between words stay part of the search.
    const QString needle = text.mid(start, end - start);
    if (needle.isEmpty())
        return m_apps;
    QList<InstalledApp> result;
    for (const InstalledApp &app : m_apps) {
        if (app.name.contains(needle, Qt::CaseInsensitive) ||
            app.bundleIdentifier.contains(needle, Qt::CaseInsensitive))
            result.append(app);
    }
    return result;
}

QString InstalledApps::displayName(const DesktopEntry &entry)
{
    if (!entry.localizedName.trimmed().isEmpty())
        return entry.localizedName;
    if (!entry.name.trimmed().isEmpty())
        return entry.name;
    // Only the last suffix is cut, so "org.kde.kate.desktop" gives "org.kde.kate".
    return QFileInfo(entry.path).completeBaseName();
}

QList<InstalledApp> InstalledApps::scan(const QStringList &paths)
{
    QList<InstalledApp> result;
    QSet<QString> seen;
    for (const QString &folder : paths) {
        for (const DesktopEntry::Found &found : DesktopEntry::list(folder)) {
            if (seen.contains(found.id))
                continue;
            const auto entry = DesktopEntry::read(found.path, found.id);
            // An entry that cannot be read does not claim its id, so a later folder may still
            // supply the application.
            if (!entry)
                continue;
            // An entry claims its id even when it is not shown: that is how a user's own copy
            // marked Hidden or NoDisplay removes an application installed for everyone.
            seen.insert(found.id);
            if (!isApplication(*entry) || entry->noDisplay || entry->hidden)
                continue;
            result.append(toApp(*entry));
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that compare equal keep the order in which the folders were scanned.
    std::stable_sort(result.begin(), result.end(), [&](const InstalledApp &a, const InstalledApp &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return result;
}

std::optional<InstalledApp> InstalledApps::app(const QString &path)
{
    const QFileInfo info(path);
    if (!info.fileName().endsWith(QLatin1String(".desktop")))
        return std::nullopt;
    const auto entry = DesktopEntry::read(path, info.completeBaseName());
    // Unlike scan(), this accepts entries marked Hidden or NoDisplay, as the caller named the file
    // directly.
    if (!entry || !isApplication(*entry) || entry->id.isEmpty())
        return std::nullopt;
    return toApp(*entry);
}

} // namespace stillwick
