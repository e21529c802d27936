#include "MemorySecretStore.h"

namespace stillwick {

namespace {
const char *noServiceText = "The name org.freedesktop.secrets was not provided by any .service files";
}

struct MemorySecretStore::Gate {
    QList<std::coroutine_handle<>> waiting;

    struct Awaiter {
        Gate *gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { gate->waiting.append(handle); }
        void await_resume() const noexcept {}
    };
};

MemorySecretStore::MemorySecretStore() : m_gate(std::make_shared<Gate>()) {}

MemorySecretStore::~MemorySecretStore() = default;

void MemorySecretStore::releaseReads()
{
    auto gate = m_gate;
    const auto waiting = std::exchange(gate->waiting, {});
    for (auto handle : waiting)
        handle.resume();
}

int MemorySecretStore::heldReadCount() const
{
    return int(m_gate->waiting.size());
}

QCoro::Task<SecretStore::Result> MemorySecretStore::read(QString service, QString account)
{
    ++m_readCount;
    if (m_holdReads)
        co_await Gate::Awaiter{m_gate.get()};
    if (!m_available)
        co_return Result{Status::noService, std::nullopt, QString::fromLatin1(noServiceText)};
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        co_return Result{Status::notFound, std::nullopt, QStringLiteral("Entry not found")};
    co_return Result{Status::ok, *it, {}};
}

QCoro::Task<SecretStore::Result> MemorySecretStore::write(QString service, QString account, QString value)
{
    ++m_writeCount;
    if (!m_available)
        co_return Result{Status::noService, std::nullopt, QString::fromLatin1(noServiceText)};
    m_items.insert({service, account}, value);
    co_return Result{Status::ok, std::nullopt, {}};
}

QCoro::Task<SecretStore::Result> MemorySecretStore::remove(QString service, QString account)
{
    if (!m_available)
        co_return Result{Status::noService, std::nullopt, QString::fromLatin1(noServiceText)};
    m_items.remove({service, account});
    co_return Result{Status::ok, std::nullopt, {}};
}

std::optional<QString> MemorySecretStore::stored(const QString &service, const QString &account) const
{
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return std::nullopt;
    return *it;
}

} // namespace stillwick
