#pragma once

#include "VerdaleScreenTexts.h"
#include "views/common/Theme.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace stillwick {

class AppModel;
struct VerdaleHabit;

// The planner screen of the main window: sign-in while signed out; the account, the sync line,
// the notices and this week's tasks and today's habits once signed in. Holds the screen's own
// state (the form, the message of a failed sign-in, the earlier group, a start held back while
// the planner's web timer runs); the rest comes from the hub.
class VerdaleScreenModel : public QObject {
    Q_OBJECT
public:
    struct MenuItem {
        enum class Kind { section, start, restart, pin, noRule, pinMenu, divider, modesForVerdale };
        Kind kind = Kind::divider;
        QString label;
        QString symbol;
        std::optional<QUuid> modeID;
        bool checked = false;
        QList<MenuItem> items; // the pin submenu's
        // Written out: a defaulted comparison cannot see through the list of its own type.
        bool operator==(const MenuItem &other) const;
    };

    struct Row {
        enum class Kind { header, emptyLine, earlierToggle, task, habit };
        Kind kind = Kind::header;
        QString id; // the task's or habit's
        QString title;
        QString symbol;
        ColorRole symbolRole = ColorRole::secondary;
        std::optional<QString> categoryName;
        QColor categoryColor;
        std::optional<QString> subtitle; // a task's, or "Done today" under a habit
        QString startTitle;
        QString startSymbol;
        ColorRole tint = ColorRole::accent;
        std::optional<VerdaleScreenTexts::MismatchNote> note;
        QList<MenuItem> menu;
        bool expanded = false; // the earlier group's toggle
        bool operator==(const Row &) const = default;
    };

    struct State {
        bool isSignedIn = false;
        // Signed out.
        bool isWaitingForBrowser = false;
        bool showsPasswordForm = false;
        QString email;
        QString password;
        QString signInTitle;
        bool canSignIn = false;
        std::optional<QString> signInError;
        QString keyringNote;
        // Signed in.
        QString account;
        QString syncLine;
        bool isLoading = false;
        std::optional<QString> accountNotice;
        std::optional<QString> webTimerNotice;
        // The keyring failed to keep this sign-in: it lasts until the app quits.
        std::optional<QString> keyringNotice;
        std::optional<QString> loadError;
        QList<Row> rows;
        // The confirmation of a start held back while the web timer runs.
        std::optional<QString> confirmStartTitle;
        bool operator==(const State &) const = default;
    };

    explicit VerdaleScreenModel(AppModel &hub, QObject *parent = nullptr);
    ~VerdaleScreenModel() override;

    State state() const;

    // The screen was put on screen: refreshes when signed in.
    void shown();

    void setEmail(const QString &email);
    void setPassword(const QString &password);
    void setShowsPasswordForm(bool shows);
    // Starts a password sign-in when the button may (Return in the password field goes here too).
    void attemptSignIn();
    void signInWithGoogle();
    void cancelBrowserSignIn();

    void refresh();
    void signOut();
    void dismissAccountNotice();
    void setShowsEarlier(bool shows);

    // The row's button; held back for confirmation while the web timer runs.
    void primary(const QString &id);
    void choose(const QString &id, const MenuItem &item);
    // The mismatch note's "Restart in …".
    void restartFromNote(const QString &id);
    void confirmStart();
    void cancelStart();

    // Opens the main window on the settings screen (the routing rules). Set by the app.
    std::function<void()> onShowMainWindow;

Q_SIGNALS:
    void changed();

private:
    Row taskRow(const VerdaleTask &task, int today) const;
    Row habitRow(const VerdaleHabit &habit) const;
    QList<MenuItem> taskMenu(const VerdaleTask &task, const VerdaleRouter::Action &action) const;
    QList<MenuItem> habitMenu() const;
    std::optional<VerdaleTask> findTask(const QString &id) const;
    std::optional<VerdaleHabit> findHabit(const QString &id) const;
    void hold(const QString &title, std::function<void()> start);
    void signInFinished();
    void openRoutingSettings();

    AppModel &m_hub;
    QString m_email;
    QString m_password;
    std::optional<QString> m_signInError;
    bool m_showsPasswordForm = false;
    bool m_showsEarlier = false;
    std::function<void()> m_pendingDoubleStart;
    std::optional<QString> m_doubleStartTitle;
};

} // namespace stillwick
