#include "QuitSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace stillwick {
namespace {

// The socket pair's write end while an instance has the signals, else -1; the handler reads
// nothing else.
std::atomic<int> s_writeEnd{-1};
int s_readEnd = -1;

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads it");

extern "C" void onQuitSignal(int signal)
{
    const int savedErrno = errno;
    const int fd = s_writeEnd.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full pair (a flood of signals) drops the byte: one is enough to quit.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent) {}

QuitSignals::~QuitSignals()
{
    if (!m_installed)
        return;
    // The handler stays and, with no socket to write to, drops what comes: the listener goes as
    // the run ends, and a signal's default action then would end the process by that signal.
    delete m_notifier;
    ::close(s_writeEnd.exchange(-1));
    ::close(std::exchange(s_readEnd, -1));
}

Result<void> QuitSignals::install()
{
    if (m_installed)
        return {};
    if (s_writeEnd.load() >= 0)
        return Error{QStringLiteral("the quit signals are taken by another listener")};
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        return Error{QStringLiteral("cannot make a socket pair for the quit signals: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno)))};
    s_readEnd = fds[0];
    s_writeEnd.store(fds[1]);
    m_notifier = new QSocketNotifier(s_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPending);

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < handled.size(); ++i)
        ::sigaction(handled[i], &action, nullptr);
    m_installed = true;
    return {};
}

QString QuitSignals::name(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QString::number(signal);
    }
}

void QuitSignals::readPending()
{
    unsigned char numbers[64];
    ssize_t count = 0;
    while ((count = ::read(s_readEnd, numbers, sizeof numbers)) > 0 || (count < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < count; ++i)
            Q_EMIT received(numbers[i]);
    }
}

} // namespace stillwick
