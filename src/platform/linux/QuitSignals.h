#pragma once

#include "platform/Result.h"

#include <QObject>
#include <array>
#include <csignal>

class QSocketNotifier;

namespace stillwick {

// SIGTERM, SIGINT and SIGHUP (a logout, `systemctl --user stop`, `kill`, Ctrl+C in a terminal)
// as a Qt signal on the main thread, so that they quit the app the way its own Quit does. The
// handler only writes the signal's number to a socket pair, all a handler may safely do; the
// event loop reads it. At most one exists at a time. Once it goes the signals are dropped for the
// rest of the process, which is then ending: none can end it by a signal.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    static constexpr std::array<int, 3> handled{SIGTERM, SIGINT, SIGHUP};

    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // Takes over the three signals; fails when another instance has them or the socket pair
    // cannot be made.
    Result<void> install();

    // "SIGTERM", "SIGINT", "SIGHUP", else the number.
    static QString name(int signal);

Q_SIGNALS:
    // Once for each signal that came, in order.
    void received(int signal);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
    bool m_installed = false;
};

} // namespace stillwick
