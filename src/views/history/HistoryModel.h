#pragma once

#include "HistoryListModel.h"
#include "sessions/Session.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace stillwick {

class AppModel;

// What the history screen shows: the running or paused session in detail, counting live with
// the session clock, where the history file lies, and the list of every session. It only reads.
class HistoryModel : public QObject {
    Q_OBJECT
public:
    struct Detail {
        QString label;
        QString value;

        bool operator==(const Detail &) const = default;
    };

    struct State {
        // Empty without a current session: "No session running" shows instead.
        QList<Detail> current;
        // None when the history lives in memory only.
        std::optional<QString> storePath;
        QString header;

        bool operator==(const State &) const = default;
    };

    explicit HistoryModel(AppModel &hub, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    HistoryListModel &list() { return m_list; }

    static QString currentHeading();
    static QString noSession();
    // "History (12)".
    static QString header(qsizetype count);
    // The eight rows of the current session at the session clock's `now`.
    static QList<Detail> details(const Session &session, const QDateTime &now, const QTimeZone &zone);

Q_SIGNALS:
    void changed();

private:
    void refreshCurrent();
    void refreshList();
    void publish(State next);

    AppModel &m_hub;
    HistoryListModel m_list;
    State m_state;
};

} // namespace stillwick
