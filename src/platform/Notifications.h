#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace stillwick {

// The desktop's notification service: titled notices with action buttons, and the actions
// the user picks on them. Signals arrive on the main thread and only for notices posted
// through this object, never for other applications' notices.
class Notifications : public QObject {
    Q_OBJECT
public:
    // What the desktop offers.
    struct Capabilities {
        // False when no notification service answers (or there is no session bus).
        bool available = false;
        // Whether notices may carry action buttons.
        bool actions = false;
        // Why it is not available, in the service's or the bus's own words.
        QString error;
    };

    struct Action {
        QString identifier;
        QString title;
        bool operator==(const Action &) const = default;
    };

    struct Notice {
        QString title;
        QString body;
        QList<Action> actions;
        // Notices with the same tag replace one another instead of piling up.
        QString tag;
        bool operator==(const Notice &) const = default;
    };

    struct Delivery {
        // The service's id of the notice; absent when it was not shown.
        std::optional<quint32> id;
        QString error;
    };

    using QObject::QObject;

    // False when there is no way to reach a notification service at all (no session bus);
    // every other call then answers unavailable at once.
    virtual bool canConnect() const = 0;
    // Asks the service what it offers; never waits on the main thread.
    virtual QCoro::Task<Capabilities> capabilities() = 0;
    // Shows the notice now, without a sound of its own (the app plays its sounds itself).
    virtual QCoro::Task<Delivery> post(Notice notice) = 0;
    // Whether this desktop has notification settings we know how to open.
    virtual bool hasSettings() const = 0;
    // Opens the desktop's notification settings; false when this desktop has none we know.
    virtual bool openSettings() = 0;

Q_SIGNALS:
    // The user picked an action of a notice posted here. `activationToken` lets the window the
    // action leads to take the focus (empty when the service sent none).
    void actionInvoked(quint32 id, const QString &action, const QString &activationToken);
    // A notice posted here went away (dismissed, expired, or replaced).
    void noticeClosed(quint32 id);
};

} // namespace stillwick
