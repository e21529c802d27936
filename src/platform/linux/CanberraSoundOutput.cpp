#include "CanberraSoundOutput.h"

#include "platform/Paths.h"
#include "platform/linux/Logging.h"

#include <QMutex>
#include <atomic>
#include <canberra.h>
#include <optional>
#include <unordered_map>

namespace stillwick {

// What libcanberra's threads may reach, under the mutex: the owner and its receiver, both
// cleared when the owner goes, so a late callback never touches a destroyed object. Owns no
// QObject, as its last reference may be dropped on one of libcanberra's threads.
struct CanberraSoundOutput::Shared {
    QMutex mutex;
    CanberraSoundOutput *owner = nullptr;
    QObject *receiver = nullptr;
};

// One started sound, waiting for libcanberra's finish callback.
struct CanberraSoundOutput::Playback {
    std::weak_ptr<Shared> shared;
    QString name;
};

namespace {

// libcanberra may call a sound's finish callback twice: once from a cancel and once from the
// playback thread, which checks for the cancel without a lock. The callback therefore gets only a
// token, and the first call to take the token's playback from here reports it. Never destroyed,
// as a late callback may come while the process exits.
struct PendingPlaybacks {
    QMutex mutex;
    std::unordered_map<quintptr, CanberraSoundOutput::Playback> byToken;
    quintptr nextToken = 1;
};

PendingPlaybacks &pendingPlaybacks()
{
    static auto *pending = new PendingPlaybacks;
    return *pending;
}

std::optional<CanberraSoundOutput::Playback> takePlayback(quintptr token)
{
    PendingPlaybacks &pending = pendingPlaybacks();
    QMutexLocker lock(&pending.mutex);
    const auto it = pending.byToken.find(token);
    if (it == pending.byToken.end())
        return std::nullopt;
    std::optional<CanberraSoundOutput::Playback> playback(std::move(it->second));
    pending.byToken.erase(it);
    return playback;
}

// Sound ids are unique across every output of the process, as they share one context.
std::atomic<quint32> nextSoundId{1};

// One context for the whole process, never destroyed: destroying a context while a sound plays
// unloads libcanberra's backend under its still-running playback thread, which then crashes.
ca_context *sharedContext(int *error)
{
    static int createError = CA_SUCCESS;
    static ca_context *context = [] {
        ca_context *created = nullptr;
        createError = ca_context_create(&created);
        if (createError != CA_SUCCESS)
            return static_cast<ca_context *>(nullptr);
        ca_context_change_props(created, CA_PROP_APPLICATION_NAME, "Stillwick", CA_PROP_APPLICATION_ID,
                                Paths::applicationId, nullptr);
        return created;
    }();
    *error = createError;
    return context;
}

} // namespace

CanberraSoundOutput::CanberraSoundOutput()
    : m_receiver(std::make_unique<QObject>()), m_shared(std::make_shared<Shared>()), m_beepId(nextSoundId++)
{
    m_shared->owner = this;
    m_shared->receiver = m_receiver.get();
    int error = CA_SUCCESS;
    m_context = sharedContext(&error);
    if (!m_context)
        report(error, "cannot create a sound context");
}

CanberraSoundOutput::~CanberraSoundOutput()
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->owner = nullptr;
        m_shared->receiver = nullptr;
    }
    if (!m_context)
        return;
    // Ends this output's sounds; their callbacks find no owner.
    ca_context_cancel(m_context, m_beepId);
    for (const quint32 id : std::as_const(m_ids))
        ca_context_cancel(m_context, id);
}

quint32 CanberraSoundOutput::idFor(const QString &name)
{
    auto it = m_ids.find(name);
    if (it == m_ids.end())
        it = m_ids.insert(name, nextSoundId++);
    return *it;
}

void CanberraSoundOutput::report(int error, const char *what)
{
    if (m_reportedErrors.contains(error))
        return;
    m_reportedErrors.insert(error);
    qCInfo(lcSounds).noquote() << QString::fromUtf8(what) + QStringLiteral(": ") +
                                      QString::fromUtf8(ca_strerror(error));
}

void CanberraSoundOutput::play(const QString &name, const QString &filePath)
{
    if (!m_context)
        return;
    ca_proplist *props = nullptr;
    if (ca_proplist_create(&props) != CA_SUCCESS)
        return;
    const QByteArray path = filePath.toUtf8();
    ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, path.constData());
    ca_proplist_sets(props, CA_PROP_MEDIA_ROLE, "event");
    ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "volatile");

    const quint32 id = idFor(name);
    ca_context_cancel(m_context, id);
    quintptr token = 0;
    {
        PendingPlaybacks &pending = pendingPlaybacks();
        QMutexLocker lock(&pending.mutex);
        token = pending.nextToken++;
        pending.byToken.emplace(token, Playback{m_shared, name});
    }
    const auto finished = [](ca_context *, uint32_t, int error, void *userdata) {
        const std::optional<Playback> finishedPlayback = takePlayback(reinterpret_cast<quintptr>(userdata));
        if (!finishedPlayback)
            return;
        const std::shared_ptr<Shared> shared = finishedPlayback->shared.lock();
        if (!shared)
            return;
        QMutexLocker lock(&shared->mutex);
        if (!shared->owner || !shared->receiver)
            return;
        // Delivered on the owner's thread while the receiver lives, and the receiver lives
        // exactly as long as the owner: there the owner is safe to use without the lock.
        QMetaObject::invokeMethod(
            shared->receiver,
            [owner = shared->owner, soundName = finishedPlayback->name, error] {
                if (owner->onFinished)
                    owner->onFinished(soundName, error);
            },
            Qt::QueuedConnection);
    };
    const int result = ca_context_play_full(m_context, id, props, finished, reinterpret_cast<void *>(token));
    ca_proplist_destroy(props);
    if (result != CA_SUCCESS) {
        // The callback is not called for a play that failed to start.
        takePlayback(token);
        report(result, "cannot play a sound");
        if (onFinished)
            onFinished(name, result);
    }
}

void CanberraSoundOutput::stop(const QString &name)
{
    if (m_context && m_ids.contains(name))
        ca_context_cancel(m_context, m_ids.value(name));
}

void CanberraSoundOutput::beep()
{
    if (!m_context)
        return;
    const int result =
        ca_context_play(m_context, m_beepId, CA_PROP_EVENT_ID, "bell", CA_PROP_MEDIA_ROLE, "event", nullptr);
    if (result != CA_SUCCESS)
        report(result, "cannot sound the alert");
}

} // namespace stillwick
