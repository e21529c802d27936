/*
 * Keeps the state of an app picker: the rows for the current query, the selected ids and the
 * loading and clear flags. Changes to the query, the selection or the installed apps all end in
 * update(), which rebuilds the rows and emits changed() when the result differs from the last
 * announced one. Selection changes pass through setSelection(), which tells the owner through
 * onSelection first.
 */
#include "AppPickerModel.h"

#include "blocking/InstalledApp.h"
#include "blocking/InstalledApps.h"
#include "platform/DesktopEntry.h"
#include "views/common/TypedText.h"

#include <QFileInfo>
#include <QSet>

namespace stillwick {

// Returns the selected ids without a row in `shown`, in selection order. As update() passes the
// filtered list, a selected app that the query dropped is tested here too, by its id instead of
// its name.
QStringList AppPickerModel::extras(const QStringList &selection, const QList<InstalledApp> &shown,
                                   const QString &query)
{
    QSet<QString> shownIDs;
    for (const InstalledApp &app : shown)
        shownIDs.insert(app.bundleIdentifier);
    const QString needle = trimmedBlanks(query);
    QStringList result;
    for (const QString &id : selection) {
        if (shownIDs.contains(id))
            continue;
        if (needle.isEmpty() || id.contains(needle, Qt::CaseInsensitive))
            result.append(id);
    }
    return result;
}

QString AppPickerModel::selectedText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" selected");
}

QString AppPickerModel::idForFile(const QString &path, const QList<InstalledApp> &installed)
{
    if (const std::optional<InstalledApp> app = InstalledApps::app(path))
        return app->bundleIdentifier;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable())
        return {};
    // Canonical paths resolve symbolic links, so a link and the program it points to match the
    // same app. A started program that does not exist gives an empty path, which cannot equal the
    // target.
    const QString target = info.canonicalFilePath();
    for (const InstalledApp &app : installed) {
        const std::optional<DesktopEntry> entry = DesktopEntry::read(app.path, app.bundleIdentifier);
        if (!entry)
            continue;
        const QString started = DesktopEntry::resolveExecutable(entry->exec);
        if (!started.isEmpty() && QFileInfo(started).canonicalFilePath() == target)
            return app.bundleIdentifier;
    }
    return {};
}

AppPickerModel::AppPickerModel(InstalledApps &apps, const QString &title, const QStringList &selection,
                               QObject *parent)
    : QObject(parent), m_apps(apps), m_selection(selection)
{
    m_state.title = title;
    connect(&m_apps, &InstalledApps::appsChanged, this, &AppPickerModel::update);
    connect(&m_apps, &InstalledApps::isLoadingChanged, this, &AppPickerModel::update);
    update();
}

void AppPickerModel::appear()
{
    // An app list that is already filled or being loaded is used as it is; rescan() reloads
    // regardless.
    if (m_apps.apps().isEmpty() && !m_apps.isLoading())
        m_apps.reload();
}

void AppPickerModel::setQuery(const QString &query)
{
    m_state.query = query;
    update();
}

void AppPickerModel::toggle(const QString &id)
{
    QStringList next = m_selection;
    if (next.contains(id))
        next.removeAt(next.indexOf(id));
    else
        next.append(id);
    setSelection(next);
}

void AppPickerModel::addFiles(const QStringList &paths)
{
    QStringList next = m_selection;
    for (const QString &path : paths) {
        const QString id = idForFile(path, m_apps.apps());
        if (!id.isEmpty() && !next.contains(id))
            next.append(id);
    }
    // One call for the whole batch, so adding several files notifies the owner once, and not at
    // all when no file gave a new id.
    setSelection(next);
}

void AppPickerModel::rescan()
{
    m_apps.reload();
}

void AppPickerModel::done()
{
    if (onClose)
        onClose();
}

void AppPickerModel::setSelection(const QStringList &selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    // The owner hears of the selection before changed() goes out, so views that react to the
    // signal find it informed.
    if (onSelection)
        onSelection(m_selection);
    update();
}

void AppPickerModel::update()
{
    State next = m_state;
    next.showsClear = !next.query.isEmpty();
    // A scan that runs while apps are already listed does not show as loading.
    next.showsLoading = m_apps.isLoading() && m_apps.apps().isEmpty();
    next.rows.clear();
    const QList<InstalledApp> shown = m_apps.filtered(next.query);
    for (const InstalledApp &app : shown)
        next.rows.append(
            {app.bundleIdentifier, app.name, app.icon, m_selection.contains(app.bundleIdentifier), false});
    for (const QString &id : extras(m_selection, shown, next.query))
        next.rows.append({id, id, QString(), true, true});
    // Counts the whole selection, not the rows: with three apps selected and a query matching one,
    // it still reads "3 selected".
    next.selectedText = selectedText(m_selection.size());
    m_state = next;
    // The setters change m_state before they get here: compare with what was last announced.
    if (m_announced && *m_announced == m_state)
        return;
    m_announced = m_state;
    Q_EMIT changed();
}

} // namespace stillwick
