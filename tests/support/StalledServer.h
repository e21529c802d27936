// The desktop tests' X server stopped just as a client first asks it something, as one busy then.
#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace stillwick::test {

// A display of its own in front of the X server of tests/support/run-with-x11, for one client:
// it passes the bytes on as they come, and as the client's first request after the server's
// greeting comes, stops the server (SIGSTOP) for `stall`, the request waiting in it. The client is
// greeted at once, and its first request is answered late, stamped late. A server stopped before
// the client connects would not do: the greeting waits for it as any request does.
class StalledServer {
public:
    explicit StalledServer(std::chrono::milliseconds stall)
        : m_stall(stall), m_serverPid(qEnvironmentVariableIntValue("STILLWICK_X11_SERVER_PID"))
    {
        const QByteArray display = qgetenv("DISPLAY");
        const qsizetype dot = display.indexOf('.');
        m_server = "/tmp/.X11-unix/X" + display.mid(1, dot < 0 ? -1 : dot - 1);
        if (m_serverPid <= 0 || ::pipe2(m_stop, O_CLOEXEC) != 0)
            return;
        // Listens where xcb looks first, in the abstract namespace: no file to leave behind. A high
        // number, unlikely to be taken by a server of its own.
        for (int number = 900; number < 1000 && m_listen < 0; ++number) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, path.constData(), size_t(path.size()));
            const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(path.size()));
            if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0 && ::listen(fd, 1) == 0) {
                m_listen = fd;
                m_name = ':' + QByteArray::number(number);
            } else {
                ::close(fd);
            }
        }
        if (m_listen >= 0)
            m_thread = std::thread([this] { run(); });
    }
    ~StalledServer()
    {
        if (m_thread.joinable()) {
            const char stop = 0;
            [[maybe_unused]] const ssize_t written = ::write(m_stop[1], &stop, 1);
            m_thread.join();
        }
        for (int fd : {m_listen, m_stop[0], m_stop[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    StalledServer(const StalledServer &) = delete;
    StalledServer &operator=(const StalledServer &) = delete;

    // The display to connect to (":N"); empty when it could not be set up.
    QByteArray name() const { return m_name; }
    // Whether it stopped the server as asked.
    bool hasStalled() const { return m_stalled; }

private:
    void run()
    {
        pollfd waiting[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(waiting, 2, -1) <= 0 || !(waiting[0].revents & POLLIN))
            return;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_server.constData(), sizeof(address.sun_path) - 1);
        if (client < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(client);
            ::close(server);
            return;
        }
        bool greeted = false;
        bool stalled = false;
        char buffer[65536];
        for (;;) {
            pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(fds, 3, -1) <= 0 || fds[2].revents)
                break;
            if (fds[0].revents) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                // The client waits for the whole greeting before it asks anything.
                const bool first = greeted && !std::exchange(stalled, true);
                const bool stopped = first && stopServer();
                const bool written = writeAll(server, buffer, n);
                if (stopped) {
                    std::this_thread::sleep_for(m_stall);
                    ::kill(m_serverPid, SIGCONT);
                    m_stalled = true;
                }
                if (!written)
                    break;
            }
            if (fds[1].revents) {
                const ssize_t n = ::read(server, buffer, sizeof buffer);
                if (n <= 0 || !writeAll(client, buffer, n))
                    break;
                greeted = true;
            }
        }
        ::close(client);
        ::close(server);
    }

    // Stops the server, and waits until it is stopped: what is sent it from then on waits.
    bool stopServer()
    {
        if (::kill(m_serverPid, SIGSTOP) != 0)
            return false;
        const QString stat = QStringLiteral("/proc/%1/stat").arg(m_serverPid);
        for (int i = 0; i < 1000; ++i) {
            const QByteArray fields = readFile(stat);
            const qsizetype end = fields.lastIndexOf(')');
            if (end >= 0 && end + 2 < fields.size() && fields.at(end + 2) == 'T')
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(m_serverPid, SIGCONT);
        return false;
    }

    static bool writeAll(int fd, const char *data, ssize_t size)
    {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size_t(size));
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    const std::chrono::milliseconds m_stall;
    const int m_serverPid;
    QByteArray m_server;
    QByteArray m_name;
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    std::atomic<bool> m_stalled = false;
    std::thread m_thread;
};

} // namespace stillwick::test
