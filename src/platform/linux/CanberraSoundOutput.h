#pragma once

#include "platform/SoundOutput.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>

struct ca_context;

namespace stillwick {

// Sound through libcanberra, loaded on the first sound. Playback runs on libcanberra's own
// threads; without an audio device (or libcanberra) a play fails at once and is only logged
// (once per kind of failure).
class CanberraSoundOutput final : public SoundOutput {
public:
    CanberraSoundOutput();
    ~CanberraSoundOutput() override;

    Result<void> play(const QString &name, const QString &filePath) override;
    void stop(const QString &name) override;
    Result<void> beep() override;

    // Called on the owner's thread when a sound has ended: 0 when it played through, else
    // libcanberra's error code (stopped, no device, unreadable file...).
    std::function<void(const QString &name, int error)> onFinished;

    struct Playback;

private:
    struct Shared;
    quint32 idFor(const QString &name);
    // The process's sound context, sought on the first sound.
    ca_context *context();
    // Logs a problem once per kind, with what failed, and gives it back as the error to return.
    Error report(int error, const char *what);
    Error report(const QString &problem, const char *what);
    // Why `filePath` did not start, in words that name the missing part.
    static QString playProblem(int error, const QString &filePath);

    ca_context *m_context = nullptr;
    bool m_contextSought = false;
    // Why there is no context; empty while there is one.
    QString m_contextProblem;
    // Lives on the owner's thread: finished sounds are reported through its event queue.
    std::unique_ptr<QObject> m_receiver;
    std::shared_ptr<Shared> m_shared;
    quint32 m_beepId;
    QHash<QString, quint32> m_ids;
    QSet<QString> m_reportedProblems;
};

} // namespace stillwick
