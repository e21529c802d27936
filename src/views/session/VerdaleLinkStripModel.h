#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

namespace stillwick {

class AppModel;

// The planner link strip under a current session, for a user signed in to the planner: what
// the session's time goes to, a "Change" menu that moves the rest of it to another task or
// habit (or to nothing), and, once the session held two links, each link's focused time.
class VerdaleLinkStripModel : public QObject {
    Q_OBJECT
public:
    struct LinkRow {
        QUuid id;
        QString title;
        QString focused; // "12m", counting while the link is open and the session runs

        bool operator==(const LinkRow &) const = default;
    };

    struct MenuItem {
        enum class Kind { nothing, habit, task };
        Kind kind = Kind::nothing;
        QString id; // the habit's or task's id
        QString label;
        bool startsSection = false; // a divider comes before it

        bool operator==(const MenuItem &) const = default;
    };

    struct State {
        bool isVisible = false;
        QString currentTitle; // the open link's title, or "Not linked"
        QList<LinkRow> linkRows;
        QList<MenuItem> menu;

        bool operator==(const State &) const = default;
    };

    explicit VerdaleLinkStripModel(AppModel &hub, QObject *parent = nullptr);

    State state() const;
    // Moves the session's link to the item, starting now by the wall clock.
    void choose(const MenuItem &item);

    // "Title · TUE" for a task of an earlier day.
    static QString earlierTaskLabel(const QString &title, const QString &dayID);

Q_SIGNALS:
    void changed();

private:
    AppModel &m_hub;
};

} // namespace stillwick
