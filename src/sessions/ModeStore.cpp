/*
 * Keeps the modes as one ordered list in memory and mirrors it as a JSON array in the defaults.
 * Construction runs load(), which takes the stored list or seeds the built-in modes; after that,
 * lookups read memory only. Edits change the list, emit modesChanged() and then save(), so a
 * directly connected listener sees the new list before it is stored. Removing a mode also updates
 * the planner routing held by the preferences.
 */
#include "ModeStore.h"

#include "PreferencesStore.h"
#include "VerdaleRouting.h"
#include "platform/Defaults.h"
#include "platform/JsonText.h"
#include "sessions/Logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace stillwick {
namespace {

const QString modesKey = QStringLiteral("focusModes");
const QString seededKey = QStringLiteral("focusModesSeeded");

const QString onlyFocusModeText =
    QStringLiteral("This is your only focus mode. Add another before deleting it.");
const QString onlyBreakModeText =
    QStringLiteral("This is your only break mode. The automatic loop needs one.");

// All or nothing: one entry that does not decode fails the whole list, so load() never takes over
// a part of it and later saves the rest away. The error names the entry by its index from 0, so
// "mode 2: ..." is the third one.
Result<QList<FocusMode>> decodeModes(const QByteArray &data)
{
    QJsonParseError parseError;
    const QJsonDocument document = JsonText::parse(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Error{parseError.errorString()};
    if (!document.isArray())
        return Error{QStringLiteral("not a JSON array")};
    QList<FocusMode> modes;
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const Result<FocusMode> mode = FocusMode::fromJson(array.at(i));
        if (mode.hasError())
            return Error{QStringLiteral("mode %1: %2").arg(i).arg(mode.error().message)};
        modes.append(*mode);
    }
    return modes;
}

} // namespace

// The preferences are held by reference and must outlive this store. They must also be loaded
// already, because seeding reads them here.
ModeStore::ModeStore(std::shared_ptr<Defaults> defaults, PreferencesStore &preferences, QObject *parent)
    : QObject(parent), m_defaults(std::move(defaults)), m_preferences(preferences)
{
    load();
}

// Fills the list without emitting modesChanged(), as it runs only during construction.
void ModeStore::load()
{
    const QJsonValue stored = m_defaults->value(modesKey);
    if (!stored.isUndefined()) {
        // A value that is there but is not data counts as undecodable too, so it is backed up
        // below like broken JSON.
        const std::optional<QByteArray> data = m_defaults->dataValue(modesKey);
        const Result<QList<FocusMode>> decoded =
            data ? decodeModes(*data) : Result<QList<FocusMode>>(Error{QStringLiteral("not a data value")});
        // An empty list decodes but is of no use: it falls through to seeding without a backup,
        // since there is nothing in it to recover.
        if (decoded.ok() && !decoded->isEmpty()) {
            for (const FocusMode &mode : *decoded)
                m_modes.append(mode.sanitized());
            return;
        }
        if (decoded.hasError()) {
            // Seeding writes over this key; keep what the user had so it can still be recovered.
            // A backup from an earlier failure is never overwritten.
            QString backupKey = QLatin1String(undecodableBackupKey);
            // Looks for a free key, or one that already holds this same value: with another value
            // under "focusModesUndecodable" it tries "focusModesUndecodable-2", then "-3". The
            // same broken value therefore does not pile up copies.
            for (int n = 2; m_defaults->contains(backupKey) && m_defaults->value(backupKey) != stored; ++n)
                backupKey = QLatin1String(undecodableBackupKey) + QLatin1Char('-') + QString::number(n);
            m_defaults->set(backupKey, stored);
            qCWarning(lcModes).noquote()
                << QStringLiteral("stored modes do not decode (%1); kept them under \"%2\" and seeding the "
                                  "built-in modes")
                       .arg(decoded.error().message, backupKey);
        }
    }
    // The seeds take their lengths and allow lists from the older per-session-type preferences.
    m_modes = FocusMode::seeds(m_preferences.plannedDurations(), m_preferences.allowLists());
    // Stored at once, so the next start reads this list, ids included, instead of seeding again.
    save();
    m_defaults->set(seededKey, true);
}

void ModeStore::save()
{
    QJsonArray array;
    // Sanitized here as well, because setModes() puts its list into memory as given.
    for (const FocusMode &mode : std::as_const(m_modes))
        array.append(mode.sanitized().toJson());
    m_defaults->setData(modesKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void ModeStore::setModes(const QList<FocusMode> &modes)
{
    if (modes == m_modes)
        return;
    m_modes = modes;
    Q_EMIT modesChanged();
}

QList<FocusMode> ModeStore::focusModes() const
{
    QList<FocusMode> result;
    std::copy_if(m_modes.cbegin(), m_modes.cend(), std::back_inserter(result),
                 [](const FocusMode &m) { return m.kind == ModeKind::focus; });
    return result;
}

QList<FocusMode> ModeStore::restModes() const
{
    QList<FocusMode> result;
    std::copy_if(m_modes.cbegin(), m_modes.cend(), std::back_inserter(result),
                 [](const FocusMode &m) { return m.kind == ModeKind::rest; });
    return result;
}

// Returns a copy, so a later change of the list does not reach it. With a repeated id the first
// one wins.
std::optional<FocusMode> ModeStore::mode(const std::optional<QUuid> &id) const
{
    if (!id)
        return std::nullopt;
    for (const FocusMode &m : m_modes) {
        if (m.id == *id)
            return m;
    }
    return std::nullopt;
}

FocusMode ModeStore::mode(const std::optional<QUuid> &id, ModeKind orAnyOf) const
{
    if (const std::optional<FocusMode> found = mode(id))
        return *found;
    for (const FocusMode &m : m_modes) {
        if (m.kind == orAnyOf)
            return m;
    }
    if (!m_modes.isEmpty())
        return m_modes.first();
    // Reached only when the list is empty, for instance after setModes({}). The made-up mode is
    // not added to the list: each call makes a new id, and mode(id) will not find it later.
    FocusMode madeUp;
    madeUp.id = QUuid::createUuid();
    madeUp.name = orAnyOf == ModeKind::rest ? QStringLiteral("Break") : QStringLiteral("Focus");
    madeUp.kind = orAnyOf;
    return madeUp;
}

void ModeStore::add(const FocusMode &mode)
{
    m_modes.append(mode.sanitized());
    Q_EMIT modesChanged();
    save();
}

// The mode keeps its place in the list. An unknown id neither emits nor writes.
void ModeStore::update(const FocusMode &mode)
{
    const auto it =
        std::find_if(m_modes.begin(), m_modes.end(), [&](const FocusMode &m) { return m.id == mode.id; });
    if (it == m_modes.end())
        return;
    *it = mode.sanitized();
    Q_EMIT modesChanged();
    save();
}

// Splits the list into moved and remaining modes, then puts the block into the remaining ones.
// Both parts keep their order, and offsets outside the list are ignored.
void ModeStore::move(const QSet<int> &fromOffsets, int toOffset)
{
    QList<int> offsets(fromOffsets.begin(), fromOffsets.end());
    std::sort(offsets.begin(), offsets.end());
    QList<FocusMode> moved;
    QList<FocusMode> rest;
    // `toOffset` counts positions in the old list, so the loop takes off one for each moved mode
    // that stood before it. With A B C D, offsets {0, 2} and `toOffset` 3, it goes from 3 to 1; B
    // D then becomes B A C D.
    int destination = std::clamp<int>(toOffset, 0, int(m_modes.size()));
    for (int i = 0; i < m_modes.size(); ++i) {
        if (offsets.contains(i)) {
            moved.append(m_modes.at(i));
            if (i < toOffset)
                --destination;
        } else {
            rest.append(m_modes.at(i));
        }
    }
    // Adding `i` keeps the block in order; inserting at a fixed index would reverse it.
    for (qsizetype i = 0; i < moved.size(); ++i)
        rest.insert(destination + i, moved.at(i));
    m_modes = rest;
    Q_EMIT modesChanged();
    save();
}

void ModeStore::duplicate(const FocusMode &mode)
{
    FocusMode copy;
    // A fresh id is needed because update(), remove() and the routing rules tell modes apart by id
    // alone.
    copy.id = QUuid::createUuid();
    copy.name = mode.name + QStringLiteral(" copy");
    copy.symbolName = mode.symbolName;
    copy.tint = mode.tint;
    copy.kind = mode.kind;
    copy.defaultMinutes = mode.defaultMinutes;
    copy.rule = mode.rule;
    copy.apps = mode.apps;
    copy.hidesBlockedApps = mode.hidesBlockedApps;
    add(copy);
}

int ModeStore::countOfKind(ModeKind kind) const
{
    return int(std::count_if(m_modes.cbegin(), m_modes.cend(),
                             [kind](const FocusMode &m) { return m.kind == kind; }));
}

// Checks the count before touching anything, so a refusal leaves list, defaults and routing as
// they were.
bool ModeStore::remove(const FocusMode &mode)
{
    // The count includes the mode itself: 2 leaves one behind, 1 would leave none.
    if (countOfKind(mode.kind) < 2) {
        qCCritical(lcModes).noquote()
            << QStringLiteral("refused to delete %1: last of its kind").arg(mode.name);
        return false;
    }
    m_modes.removeIf([&](const FocusMode &m) { return m.id == mode.id; });
    Q_EMIT modesChanged();
    save();

    // The routing is pruned against the ids still in the list, so this must follow the removal.
    // During modesChanged() above, the routing can still name the removed mode.
    QSet<QUuid> remaining;
    for (const FocusMode &m : std::as_const(m_modes))
        remaining.insert(m.id);
    const VerdaleRouting pruned = m_preferences.verdaleRouting().pruningModes(remaining);
    // The setter writes to the defaults even when nothing changed; the comparison avoids that
    // write.
    if (pruned != m_preferences.verdaleRouting())
        m_preferences.setVerdaleRouting(pruned);
    return true;
}

// Uses the same limit of two as remove(), so the text appears in just those cases where remove()
// refuses. Change both together.
std::optional<QString> ModeStore::refusalReason(const FocusMode &mode) const
{
    if (countOfKind(mode.kind) >= 2)
        return std::nullopt;
    return mode.kind == ModeKind::rest ? onlyBreakModeText : onlyFocusModeText;
}

} // namespace stillwick
