#pragma once

#include "platform/SoundOutput.h"

#include <QSet>
#include <QStringList>
#include <optional>

namespace stillwick {

// Records what would have sounded, in order: "play:<name>:<file>", "stop:<name>", "beep".
class FakeSoundOutput final : public SoundOutput {
public:
    Result<void> play(const QString &name, const QString &filePath) override;
    void stop(const QString &name) override;
    Result<void> beep() override;

    // Set: every sound fails to start with this error, as without an audio device, and nothing
    // is recorded.
    std::optional<QString> failure;

    // Ends a sound as if it had played through.
    void finish(const QString &name) { m_sounding.remove(name); }
    bool isSounding(const QString &name) const { return m_sounding.contains(name); }

    QStringList events;

private:
    QSet<QString> m_sounding;
};

} // namespace stillwick
