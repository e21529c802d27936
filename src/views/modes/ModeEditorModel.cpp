/*
 * Keeps a working copy of a focus mode and derives from it what the editor displays: hints,
 * footers, app names and which parts are enabled. A setter changes one raw field in m_state and
 * ends in update(), which recomputes the derived fields and emits changed() if the result differs
 * from the last one announced. The two add methods turn typed text into list entries first. The
 * edited mode leaves through onSave, as a sanitized copy.
 */
#include "ModeEditorModel.h"

#include "blocking/InstalledApps.h"
#include "sessions/SiteMatcher.h"
#include "views/common/TypedText.h"

#include <algorithm>

namespace stillwick {
namespace {

const QString offFooter = QStringLiteral("This mode ignores what you switch to.");
const QString allowHidingFooter = QStringLiteral("Anything outside the list is hidden as soon as you switch "
                                                 "to it, and logged. System interface processes are "
                                                 "never hidden.");
const QString allowLoggingFooter = QStringLiteral("Anything outside the list is logged as a distraction "
                                                  "after the grace period. Nothing is hidden unless you "
                                                  "turn that on.");
const QString blockHidingFooter = QStringLiteral("Apps in the list are hidden the moment you switch to them. "
                                                 "System interface processes are never hidden, so "
                                                 "you can always end the session.");
const QString blockLoggingFooter = QStringLiteral("Apps in the list are logged as a distraction after the "
                                                  "grace period. Nothing is hidden unless you turn that "
                                                  "on.");
const QString hidingNoteText = QStringLiteral(
    "Hiding is the same as minimising every window of the app: the app keeps running and loses nothing. It "
    "is "
    "hidden again every time you reopen it, and everything hidden comes back when the session ends.");
const QString sitesNoteText = QStringLiteral("Works in Chromium, Chrome, Brave, Edge, Vivaldi, Opera and "
                                             "Firefox, and needs the Stillwick browser extension "
                                             "in each. Browsers installed as Flatpak or Snap cannot be "
                                             "watched — their sandbox keeps the extension from "
                                             "reaching Stillwick.");
const QString domain = QStringLiteral("youtube.com");
const QString bundlePlaceholder = QStringLiteral("org.mozilla.firefox");
const QString bundleExample = QStringLiteral("org.gnome.Nautilus");

} // namespace

// The list is built on the first call and shared afterwards, so the reference stays valid until
// the program exits.
const QStringList &ModeEditorModel::symbols()
{
    static const QStringList list{
        QStringLiteral("target"),
        QStringLiteral("book"),
        QStringLiteral("hammer"),
        QStringLiteral("cup.and.saucer"),
        QStringLiteral("brain.head.profile"),
        QStringLiteral("pencil.and.outline"),
        QStringLiteral("laptopcomputer"),
        QStringLiteral("chart.line.uptrend.xyaxis"),
        QStringLiteral("figure.run"),
        QStringLiteral("dumbbell"),
        QStringLiteral("moon.stars"),
        QStringLiteral("leaf"),
        QStringLiteral("music.note"),
        QStringLiteral("paintbrush"),
        QStringLiteral("camera"),
        QStringLiteral("text.book.closed"),
        QStringLiteral("envelope"),
        QStringLiteral("phone"),
        QStringLiteral("gamecontroller"),
        QStringLiteral("fork.knife"),
        QStringLiteral("bed.double"),
        QStringLiteral("airplane"),
        QStringLiteral("graduationcap"),
        QStringLiteral("sparkles"),
    };
    return list;
}

QString ModeEditorModel::exampleDomain()
{
    return domain;
}

QString ModeEditorModel::exampleBundleIDPlaceholder()
{
    return bundlePlaceholder;
}

QString ModeEditorModel::sitesFooter()
{
    // Built around the same domain that siteHint() suggests, so the two texts agree: "so
    // youtube.com also covers m.youtube.com."
    return QStringLiteral(
               "A blocked page has its tab closed as soon as it comes to the front; the rest of the "
               "browser is untouched. Subdomains count, so ") +
           domain + QStringLiteral(" also covers m.") + domain + QLatin1Char('.');
}

QString ModeEditorModel::sitesNote()
{
    return sitesNoteText;
}

QString ModeEditorModel::hidingNote()
{
    return hidingNoteText;
}

// Each list rule reads its own switch and ignores the other's. A block list with hidesBlockedApps
// off gets the logging text even if hidesAnythingOffList is on. The return after the switch covers
// a value outside the enum.
QString ModeEditorModel::ruleExplanation(const FocusMode &mode)
{
    switch (mode.rule) {
    case AppRule::off:
        return offFooter;
    case AppRule::allowList:
        return mode.hidesAnythingOffList ? allowHidingFooter : allowLoggingFooter;
    case AppRule::blockList:
        return mode.hidesBlockedApps ? blockHidingFooter : blockLoggingFooter;
    }
    return offFooter;
}

bool ModeEditorModel::canSave(const FocusMode &mode)
{
    return !trimmedBlanks(mode.name).isEmpty();
}

// Gives a warning for text that does not normalize, a quiet note when the saved host will differ
// from what was typed, and nothing otherwise. Blank text also fails to normalize, but an entry
// nobody has filled in deserves no warning.
std::optional<ModeEditorModel::Hint> ModeEditorModel::siteHint(const QString &entry)
{
    const std::optional<QString> host = SiteMatcher::normalize(entry);
    if (!host) {
        if (trimmedBlanks(entry).isEmpty())
            return std::nullopt;
        return Hint{QStringLiteral("That doesn't look like a website yet — try something like ") + domain +
                        QLatin1Char('.'),
                    ColorRole::warning};
    }
    // Compared in lower case, so capitals alone bring no note: if "YouTube.com" normalizes to
    // "youtube.com", the hint stays away.
    if (*host != entry.toLower())
        return Hint{QStringLiteral("Will be saved as ") + *host, ColorRole::secondary};
    return std::nullopt;
}

// Looks for nothing more than a dot: "firefox" brings the hint, "org.mozilla.firefox" does not. It
// is advice, not a gate, and addBundleID() accepts an id without a dot.
std::optional<QString> ModeEditorModel::bundleHint(const QString &entry)
{
    const QString trimmed = trimmedBlanks(entry);
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('.')))
        return std::nullopt;
    return QStringLiteral("An application id looks like ") + bundleExample +
           QStringLiteral(" — pick the app above if you are not sure.");
}

QString ModeEditorModel::pickerTitle(const FocusMode &mode)
{
    // AppRule::off takes the "allowed" wording as well; update() fills in the title for every
    // rule, though the app list is then not shown.
    return (mode.rule == AppRule::blockList ? QStringLiteral("Apps to block during ")
                                            : QStringLiteral("Apps allowed during ")) +
           mode.name;
}

// `apps` may be null. When it is given, it is kept as a plain pointer and has to outlive this
// model, since displayName() reads it on later updates.
ModeEditorModel::ModeEditorModel(const FocusMode &mode, InstalledApps *apps, QObject *parent)
    : QObject(parent), m_installedApps(apps)
{
    m_state.mode = mode;
    // A finished scan can give names to ids that were shown bare. If no listed app gains a new
    // name, update() finds the state unchanged and stays silent.
    if (m_installedApps)
        connect(m_installedApps, &InstalledApps::appsChanged, this, &ModeEditorModel::update);
    // Fills the derived fields. The signal it sends comes before anyone can have connected, so a
    // view has to read state() once by itself.
    update();
}

void ModeEditorModel::setName(const QString &name)
{
    m_state.mode.name = name;
    update();
}

void ModeEditorModel::setKind(ModeKind kind)
{
    m_state.mode.kind = kind;
    update();
}

void ModeEditorModel::setDefaultMinutes(qint64 minutes)
{
    // 0 becomes 1 and 300 becomes 240. The type is spelled out because the bounds are int and the
    // argument is qint64. clamp returns a reference that may point at a converted temporary, so
    // the value has to be copied within this statement.
    m_state.mode.defaultMinutes = std::clamp<qint64>(minutes, minimumMinutes, maximumMinutes);
    update();
}

void ModeEditorModel::setTint(ModeTint tint)
{
    m_state.mode.tint = tint;
    update();
}

void ModeEditorModel::setSymbolName(const QString &symbol)
{
    m_state.mode.symbolName = symbol;
    update();
}

// Both list rules share mode.apps, and changing the rule leaves it alone: ids that were allowed
// become the blocked ones after a switch to the block list.
void ModeEditorModel::setRule(AppRule rule)
{
    m_state.mode.rule = rule;
    update();
}

void ModeEditorModel::setHidesAnythingOffList(bool on)
{
    m_state.mode.hidesAnythingOffList = on;
    update();
}

void ModeEditorModel::setHidesBlockedApps(bool on)
{
    m_state.mode.hidesBlockedApps = on;
    update();
}

// Replaces the whole list, in the form in which AppPickerModel's onSelection delivers it.
void ModeEditorModel::setApps(const QStringList &apps)
{
    m_state.mode.apps = apps;
    update();
}

void ModeEditorModel::removeApp(const QString &id)
{
    m_state.mode.apps.removeAll(id);
    update();
}

void ModeEditorModel::setManualBundleID(const QString &text)
{
    m_state.manualBundleID = text;
    update();
}

// Adds the trimmed text to the same list that setApps() replaces. An id already there is not added
// twice, but the entry is cleared all the same; the comparison is case-sensitive.
void ModeEditorModel::addBundleID()
{
    const QString id = trimmedBlanks(m_state.manualBundleID);
    if (id.isEmpty())
        return;
    if (!m_state.mode.apps.contains(id))
        m_state.mode.apps.append(id);
    m_state.manualBundleID.clear();
    update();
}

void ModeEditorModel::setSiteEntry(const QString &text)
{
    m_state.siteEntry = text;
    update();
}

// Stores the normalized host, not the typed text, so spellings that normalize alike end up as one
// entry. Text that does not normalize stays in the field, where its hint remains visible.
void ModeEditorModel::addSite()
{
    const std::optional<QString> host = SiteMatcher::normalize(m_state.siteEntry);
    if (!host)
        return;
    if (!m_state.mode.blockedSites.contains(*host))
        m_state.mode.blockedSites.append(*host);
    m_state.siteEntry.clear();
    update();
}

void ModeEditorModel::removeSite(const QString &host)
{
    m_state.mode.blockedSites.removeAll(host);
    update();
}

void ModeEditorModel::setPickingApps(bool picking)
{
    m_state.isPickingApps = picking;
    update();
}

void ModeEditorModel::save()
{
    // Relies on update() having run after the last change to the name, which setName() sees to. A
    // save with a blank name does nothing.
    if (!m_state.canSave)
        return;
    if (onSave)
        onSave(m_state.mode.sanitized());
}

void ModeEditorModel::cancel()
{
    if (onCancel)
        onCancel();
}

// Works on a copy of the state, with `mode` referring into that copy, so the derived fields come
// from a single set of raw values. m_state is replaced in one go at the end.
void ModeEditorModel::update()
{
    State next = m_state;
    const FocusMode &mode = next.mode;
    next.canSave = canSave(mode);
    next.appsFooter = ruleExplanation(mode);
    next.showsHidingNote = (mode.rule == AppRule::blockList && mode.hidesBlockedApps) ||
                           (mode.rule == AppRule::allowList && mode.hidesAnythingOffList);
    next.showsAppList = mode.rule != AppRule::off;
    // The copy still holds the lines of the previous pass; without clearing, two apps would show
    // as four after the next change.
    next.apps.clear();
    for (const QString &id : mode.apps)
        next.apps.append({id, displayName(id)});
    next.canAddBundleID = !trimmedBlanks(next.manualBundleID).isEmpty();
    next.bundleHint = bundleHint(next.manualBundleID);
    next.canAddSite = SiteMatcher::normalize(next.siteEntry).has_value();
    next.siteHint = siteHint(next.siteEntry);
    next.showsSitesNote = !mode.blockedSites.isEmpty();
    next.pickerTitle = pickerTitle(mode);
    m_state = next;
    // The setters change m_state before they get here: compare with what was last announced.
    if (m_announced && *m_announced == m_state)
        return;
    // Recorded before the signal goes out, so that a listener that calls a setter, and so enters
    // update() again, is compared with the state it has just been told about.
    m_announced = m_state;
    Q_EMIT changed();
}

// The first entry with this id wins. An app that is not installed, or a catalogue still empty,
// leaves the id itself as the name, so the line can still be recognised and removed.
QString ModeEditorModel::displayName(const QString &id) const
{
    if (m_installedApps) {
        for (const InstalledApp &app : m_installedApps->apps()) {
            if (app.bundleIdentifier == id)
                return app.name;
        }
    }
    return id;
}

} // namespace stillwick
