#pragma once

#include "blocking/InstalledApp.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace stillwick {

struct DesktopEntry;

// The catalogue of installed applications (their desktop entries), from which the user picks
// the applications of a mode's lists. Scans off the main thread; publishes on it.
class InstalledApps : public QObject {
    Q_OBJECT
public:
    // What a scan runs on a pool thread: scan() unless a test gives its own.
    using Scanner = std::function<QList<InstalledApp>(const QStringList &paths)>;

    explicit InstalledApps(QObject *parent = nullptr);
    explicit InstalledApps(Scanner scanner, QObject *parent = nullptr);

    const QList<InstalledApp> &apps() const { return m_apps; }
    bool isLoading() const { return m_isLoading; }

    // The folders scanned, in precedence order: $XDG_DATA_HOME/applications, each
    // $XDG_DATA_DIRS/applications, then the folder of the app's own entry when not among them.
    static const QStringList &searchPaths();

    // Starts a scan of searchPaths(); returns at once. Of overlapping scans, a result never
    // replaces that of a scan started later; the first scan to finish ends the loading state.
    void reload();
    // Returns once no scan is running, after starting one when the list is empty.
    QCoro::Task<> loadAndWait();
    // The applications whose name or id contains the text (trimmed of spaces and tabs),
    // ignoring case; everything for an empty text.
    QList<InstalledApp> filtered(const QString &text) const;

    // The entry's name in the current language, else its Name, else its file name.
    static QString displayName(const DesktopEntry &entry);
    // Every visible application of the folders (and of their direct sub-folders), one per id
    // (the first folder wins), sorted by name.
    static QList<InstalledApp> scan(const QStringList &paths);
    // The application a desktop entry file describes, for one the user picks by hand; nothing
    // for a file that is not an application's desktop entry.
    static std::optional<InstalledApp> app(const QString &path);

Q_SIGNALS:
    void appsChanged();
    void isLoadingChanged();

private:
    QCoro::Task<> scanTask(quint64 generation, QStringList paths);
    void publish(quint64 generation, const QList<InstalledApp> &apps);
    void setLoading(bool loading);

    Scanner m_scanner;
    QList<InstalledApp> m_apps;
    bool m_isLoading = false;
    quint64 m_started = 0;   // scans started so far
    quint64 m_published = 0; // the scan whose result `m_apps` holds
};

} // namespace stillwick
