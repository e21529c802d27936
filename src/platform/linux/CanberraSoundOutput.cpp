#include "CanberraSoundOutput.h"

#include "platform/Paths.h"
#include "platform/linux/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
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

// What the user is told of a sound that did not start.
const QString noOutput = QStringLiteral("no sound output is available (%1)");
const QString unreadableFile = QStringLiteral("%1 cannot be read (%2)");

// Sound ids are unique across every output of the process, as they share one context.
std::atomic<quint32> nextSoundId{1};

// libcanberra, loaded for the first sound: with it come its decoders and sound cache, which an
// app that plays nothing never needs. Never unloaded, as its playback threads outlive any caller.
struct Canberra {
    decltype(&ca_context_create) contextCreate = nullptr;
    decltype(&ca_context_change_props) contextChangeProps = nullptr;
    decltype(&ca_context_cancel) contextCancel = nullptr;
    decltype(&ca_context_play) contextPlay = nullptr;
    decltype(&ca_context_play_full) contextPlayFull = nullptr;
    decltype(&ca_proplist_create) proplistCreate = nullptr;
    decltype(&ca_proplist_sets) proplistSets = nullptr;
    decltype(&ca_proplist_destroy) proplistDestroy = nullptr;
    decltype(&ca_strerror) strerror = nullptr;
    // Why it is not there; empty when it is.
    QString problem;
};

const Canberra &canberra()
{
    static const Canberra loaded = [] {
        Canberra library;
        QLibrary file(QStringLiteral("canberra"), 0);
        if (!file.load()) {
            library.problem = QStringLiteral("libcanberra could not be loaded: ") + file.errorString();
            return library;
        }
        const auto resolve = [&](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(file.resolve(name));
            if (!function && library.problem.isEmpty())
                library.problem = QStringLiteral("libcanberra has no ") + QString::fromLatin1(name);
        };
        resolve(library.contextCreate, "ca_context_create");
        resolve(library.contextChangeProps, "ca_context_change_props");
        resolve(library.contextCancel, "ca_context_cancel");
        resolve(library.contextPlay, "ca_context_play");
        resolve(library.contextPlayFull, "ca_context_play_full");
        resolve(library.proplistCreate, "ca_proplist_create");
        resolve(library.proplistSets, "ca_proplist_sets");
        resolve(library.proplistDestroy, "ca_proplist_destroy");
        resolve(library.strerror, "ca_strerror");
        if (!library.problem.isEmpty())
            return Canberra{.problem = library.problem};
        return library;
    }();
    return loaded;
}

// One context for the whole process, never destroyed: destroying a context while a sound plays
// unloads libcanberra's backend under its still-running playback thread, which then crashes.
// Null with the reason when there is none.
ca_context *sharedContext(QString *problem)
{
    static QString createProblem;
    static ca_context *context = [] {
        const Canberra &library = canberra();
        if (!library.problem.isEmpty()) {
            createProblem = library.problem;
            return static_cast<ca_context *>(nullptr);
        }
        ca_context *created = nullptr;
        if (const int error = library.contextCreate(&created); error != CA_SUCCESS) {
            createProblem = QString::fromUtf8(library.strerror(error));
            return static_cast<ca_context *>(nullptr);
        }
        library.contextChangeProps(created, CA_PROP_APPLICATION_NAME, "Stillwick", CA_PROP_APPLICATION_ID,
                                   Paths::applicationId, nullptr);
        return created;
    }();
    *problem = createProblem;
    return context;
}

} // namespace

CanberraSoundOutput::CanberraSoundOutput()
    : m_receiver(std::make_unique<QObject>()), m_shared(std::make_shared<Shared>()), m_beepId(nextSoundId++)
{
    m_shared->owner = this;
    m_shared->receiver = m_receiver.get();
}

ca_context *CanberraSoundOutput::context()
{
    if (!m_contextSought) {
        m_contextSought = true;
        m_context = sharedContext(&m_contextProblem);
        if (!m_context)
            report(m_contextProblem, "cannot create a sound context");
    }
    return m_context;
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
    canberra().contextCancel(m_context, m_beepId);
    for (const quint32 id : std::as_const(m_ids))
        canberra().contextCancel(m_context, id);
}

quint32 CanberraSoundOutput::idFor(const QString &name)
{
    auto it = m_ids.find(name);
    if (it == m_ids.end())
        it = m_ids.insert(name, nextSoundId++);
    return *it;
}

Error CanberraSoundOutput::report(int error, const char *what)
{
    return report(QStringLiteral("libcanberra: ") + QString::fromUtf8(canberra().strerror(error)), what);
}

Error CanberraSoundOutput::report(const QString &problem, const char *what)
{
    if (!m_reportedProblems.contains(problem)) {
        m_reportedProblems.insert(problem);
        qCInfo(lcSounds).noquote() << QString::fromUtf8(what) + QStringLiteral(": ") + problem;
    }
    return Error{problem};
}

QString CanberraSoundOutput::playProblem(int error, const QString &filePath)
{
    const QString text = QStringLiteral("libcanberra: ") + QString::fromUtf8(canberra().strerror(error));
    switch (error) {
    case CA_ERROR_NODRIVER:
    case CA_ERROR_NOTAVAILABLE:
    case CA_ERROR_DISCONNECTED:
        return noOutput.arg(text);
    case CA_ERROR_NOTFOUND:
    case CA_ERROR_ACCESS: {
        // The same answer for a file that cannot be opened and for a device that is not there
        // (or may not be used): a file that opens leaves the device.
        QFile file(filePath);
        if (QFileInfo(filePath).isFile() && file.open(QIODevice::ReadOnly))
            return noOutput.arg(text);
        return unreadableFile.arg(filePath, text);
    }
    default:
        return text;
    }
}

Result<void> CanberraSoundOutput::play(const QString &name, const QString &filePath)
{
    if (!context())
        return Error{noOutput.arg(m_contextProblem)};
    const Canberra &library = canberra();
    ca_proplist *props = nullptr;
    if (const int error = library.proplistCreate(&props); error != CA_SUCCESS)
        return report(error, "cannot describe a sound");
    const QByteArray path = filePath.toUtf8();
    library.proplistSets(props, CA_PROP_MEDIA_FILENAME, path.constData());
    library.proplistSets(props, CA_PROP_MEDIA_ROLE, "event");
    library.proplistSets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "volatile");

    const quint32 id = idFor(name);
    library.contextCancel(m_context, id);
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
    const int result =
        library.contextPlayFull(m_context, id, props, finished, reinterpret_cast<void *>(token));
    library.proplistDestroy(props);
    if (result != CA_SUCCESS) {
        // The callback is not called for a play that failed to start.
        takePlayback(token);
        const Error error = report(playProblem(result, filePath), "cannot play a sound");
        if (onFinished)
            onFinished(name, result);
        return error;
    }
    return {};
}

void CanberraSoundOutput::stop(const QString &name)
{
    // Without a context nothing has played.
    if (m_context && m_ids.contains(name))
        canberra().contextCancel(m_context, m_ids.value(name));
}

Result<void> CanberraSoundOutput::beep()
{
    if (!context())
        return Error{QStringLiteral("cannot create a sound context: ") + m_contextProblem};
    const int result = canberra().contextPlay(m_context, m_beepId, CA_PROP_EVENT_ID, "bell",
                                              CA_PROP_MEDIA_ROLE, "event", nullptr);
    if (result != CA_SUCCESS)
        return report(result, "cannot sound the alert");
    return {};
}

} // namespace stillwick
