#include "SoundPlayer.h"

#include "platform/SoundOutput.h"

namespace stillwick {
namespace {

const QString fallbackSound = QStringLiteral("Glass");

} // namespace

SoundPlayer::SoundPlayer(PreferencesStore &preferences, SoundOutput &output,
                         std::optional<SoundLibrary> library)
    : m_preferences(preferences), m_output(output),
      m_library(library ? *library : SoundLibrary(SoundLibrary::standardFolders())),
      m_names(library ? library->names() : availableSoundNames())
{
}

const QStringList &SoundPlayer::availableSoundNames()
{
    return SoundLibrary::availableNames();
}

void SoundPlayer::play(const QString &name)
{
    QString chosen = name;
    std::optional<QString> file = m_library.filePath(chosen);
    if (!file) {
        chosen = m_names.contains(name) ? name : fallbackSound;
        file = m_library.filePath(chosen);
    }
    if (!file) {
        m_output.beep();
        return;
    }
    m_output.stop(chosen);
    m_playing = chosen;
    m_output.play(chosen, *file);
}

} // namespace stillwick
