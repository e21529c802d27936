#pragma once

#include "platform/SoundOutput.h"

#include <QSet>
#include <QStringList>

namespace stillwick {

// Records what would have sounded, in order: "play:<name>:<file>", "stop:<name>", "beep".
class FakeSoundOutput final : public SoundOutput {
public:
    void play(const QString &name, const QString &filePath) override;
    void stop(const QString &name) override;
    void beep() override;

    // Ends a sound as if it had played through.
    void finish(const QString &name) { m_sounding.remove(name); }
    bool isSounding(const QString &name) const { return m_sounding.contains(name); }

    QStringList events;

private:
    QSet<QString> m_sounding;
};

} // namespace stillwick
