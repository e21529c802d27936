#pragma once

#include "sessions/FocusMode.h"
#include "views/common/Theme.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace stillwick {

class InstalledApps;

// The mode editor: a working copy of one mode that every control edits, the two entries of its
// Apps and Websites sections, and Save with the cleaned copy. Nothing reaches the store from
// here; the caller decides what Save does.
class ModeEditorModel : public QObject {
    Q_OBJECT
public:
    static constexpr int minimumMinutes = 1;
    static constexpr int maximumMinutes = 240;

    struct Hint {
        QString text;
        ColorRole role;
        bool operator==(const Hint &) const = default;
    };

    struct AppLine {
        QString id;
        QString displayName;
        bool operator==(const AppLine &) const = default;
    };

    struct State {
        FocusMode mode;
        bool canSave = false;
        QString appsFooter;
        bool showsHidingNote = false;
        bool showsAppList = false;
        QList<AppLine> apps;
        QString manualBundleID;
        bool canAddBundleID = false;
        std::optional<QString> bundleHint;
        QString siteEntry;
        bool canAddSite = false;
        std::optional<Hint> siteHint;
        bool showsSitesNote = false;
        bool isPickingApps = false;
        QString pickerTitle;

        bool operator==(const State &) const = default;
    };

    // The icon row's symbols, in order.
    static const QStringList &symbols();
    static QString exampleDomain();
    static QString exampleBundleIDPlaceholder();
    static QString sitesFooter();
    static QString sitesNote();
    static QString hidingNote();

    // The footer of the Apps section for the rule and its switches.
    static QString ruleExplanation(const FocusMode &mode);
    // A name with something left once spaces and tabs are trimmed.
    static bool canSave(const FocusMode &mode);
    // The hint under the website entry, if any.
    static std::optional<Hint> siteHint(const QString &entry);
    // The hint under the identifier entry, if any.
    static std::optional<QString> bundleHint(const QString &entry);
    static QString pickerTitle(const FocusMode &mode);

    // `apps` names the identifiers; none shows each identifier alone.
    ModeEditorModel(const FocusMode &mode, InstalledApps *apps, QObject *parent = nullptr);

    const State &state() const { return m_state; }

    // Save hands the cleaned working copy here; Cancel calls onCancel.
    std::function<void(const FocusMode &)> onSave;
    std::function<void()> onCancel;

    void setName(const QString &name);
    void setKind(ModeKind kind);
    void setDefaultMinutes(qint64 minutes);
    void setTint(ModeTint tint);
    void setSymbolName(const QString &symbol);
    void setRule(AppRule rule);
    void setHidesAnythingOffList(bool on);
    void setHidesBlockedApps(bool on);
    void setApps(const QStringList &apps);
    void removeApp(const QString &id);
    void setManualBundleID(const QString &text);
    void addBundleID();
    void setSiteEntry(const QString &text);
    void addSite();
    void removeSite(const QString &host);
    void setPickingApps(bool picking);
    void save();
    void cancel();

Q_SIGNALS:
    void changed();

private:
    void update();
    QString displayName(const QString &id) const;

    InstalledApps *m_installedApps;
    State m_state;
    std::optional<State> m_announced;
};

} // namespace stillwick
