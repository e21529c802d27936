/*
 * Turns the modes of a ModeStore into display rows and holds the mode being edited and the last
 * refused deletion. Changes to the list are handed to the store, whose modesChanged signal leads
 * to refresh(), which rebuilds the rows. Editing works on a copy in the state, so the store sees
 * nothing of it until save(). The store is held by reference and must outlive this object.
 */
#include "ModesListModel.h"

#include "sessions/ModeStore.h"

namespace stillwick {
namespace {

const QString separator = QStringLiteral(" \u00b7 ");
const QString focusText = QStringLiteral("Focus");
const QString breakText = QStringLiteral("Break");
const QString notWatchedText = QStringLiteral("apps not watched");
const QString newModeName = QStringLiteral("New mode");

QString counted(const QString &verb, qsizetype n)
{
    return verb + QString::number(n) + (n == 1 ? QStringLiteral(" app") : QStringLiteral(" apps"));
}

} // namespace

ModesListModel::ModesListModel(ModeStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    connect(&m_store, &ModeStore::modesChanged, this, &ModesListModel::refresh);
    refresh();
}

QString ModesListModel::subtitle(const FocusMode &mode)
{
    const QString first = (mode.kind == ModeKind::rest ? breakText : focusText) + separator +
                          QString::number(mode.defaultMinutes) + QLatin1Char('m');
    const qsizetype n = mode.apps.size();
    QString second;
    // An empty list counts as not watched whatever the rule, so counted() is not called with 0
    // from here. A break of 5 minutes that hides 3 blocked apps reads "Break · 5m · hides 3 apps".
    if (mode.rule == AppRule::off || n == 0)
        second = notWatchedText;
    else if (mode.rule == AppRule::allowList)
        second = mode.hidesAnythingOffList
                     ? QStringLiteral("allows ") + QString::number(n) + QStringLiteral(", hides the rest")
                     : counted(QStringLiteral("allows "), n);
    else
        second = counted(mode.hidesBlockedApps ? QStringLiteral("hides ") : QStringLiteral("logs "), n);
    return first + separator + second;
}

FocusMode ModesListModel::newModeTemplate()
{
    FocusMode mode;
    // The new id matches nothing in the store, which is how save() knows to add the mode instead
    // of updating one.
    mode.id = QUuid::createUuid();
    mode.name = newModeName;
    mode.symbolName = QStringLiteral("target");
    mode.tint = ModeTint::accent;
    mode.kind = ModeKind::focus;
    mode.defaultMinutes = 25;
    mode.rule = AppRule::off;
    mode.hidesBlockedApps = true;
    mode.hidesAnythingOffList = false;
    mode.isBuiltIn = false;
    return mode;
}

void ModesListModel::newMode()
{
    m_state.editing = newModeTemplate();
    Q_EMIT changed();
}

void ModesListModel::edit(const QUuid &id)
{
    if (const std::optional<FocusMode> mode = find(id)) {
        m_state.editing = *mode;
        Q_EMIT changed();
    }
}

void ModesListModel::save(const FocusMode &mode)
{
    // Closed first: the store's change redraws the list without the editor.
    m_state.editing.reset();
    m_state.deletionBlock.reset();
    if (find(mode.id))
        m_store.update(mode);
    else
        m_store.add(mode);
    Q_EMIT changed();
}

void ModesListModel::cancel()
{
    m_state.editing.reset();
    Q_EMIT changed();
}

void ModesListModel::duplicate(const QUuid &id)
{
    if (const std::optional<FocusMode> mode = find(id)) {
        m_store.duplicate(*mode);
        dropRefusal();
    }
}

void ModesListModel::remove(const QUuid &id)
{
    const std::optional<FocusMode> mode = find(id);
    if (!mode)
        return;
    if (const std::optional<QString> refusal = m_store.refusalReason(*mode)) {
        m_state.deletionBlock = refusal;
        Q_EMIT changed();
        return;
    }
    // Cleared before the removal, so that a redraw set off by the store does not show the old
    // refusal.
    m_state.deletionBlock.reset();
    m_store.remove(*mode);
    Q_EMIT changed();
}

void ModesListModel::move(const QSet<int> &fromOffsets, int toOffset)
{
    m_store.move(fromOffsets, toOffset);
    dropRefusal();
}

void ModesListModel::dropRefusal()
{
    // A change went through since: the refusal is old news.
    if (!m_state.deletionBlock)
        return;
    m_state.deletionBlock.reset();
    Q_EMIT changed();
}

void ModesListModel::refresh()
{
    QList<Row> rows;
    for (const FocusMode &mode : m_store.modes())
        rows.append({mode.id, mode.name, mode.symbolName, Theme::role(mode.tint), subtitle(mode)});
    // Rows are compared by what they display. A change that shows in none of them, such as a
    // mode's blocked websites, sends no signal.
    if (rows == m_state.rows)
        return;
    m_state.rows = rows;
    Q_EMIT changed();
}

// Returns a copy, which stays valid when the store's list changes afterwards, or nothing for an
// unknown id.
std::optional<FocusMode> ModesListModel::find(const QUuid &id) const
{
    for (const FocusMode &mode : m_store.modes()) {
        if (mode.id == id)
            return mode;
    }
    return std::nullopt;
}

} // namespace stillwick
