/*
 * Resolves a sound name to a file, falling back step by step to the desktop's beep, and restarts
 * the chosen sound on the output.
 */
#include "SoundPlayer.h"

#include "platform/SoundOutput.h"

#include <QFileInfo>

namespace stillwick {
namespace {

const QString fallbackSound = QStringLiteral("Glass");

} // namespace

// m_names is filled from m_library, which must therefore stay declared before it.
SoundPlayer::SoundPlayer(PreferencesStore &preferences, SoundOutput &output,
                         std::optional<SoundLibrary> library)
    : m_preferences(preferences), m_output(output), m_library(library ? *library : SoundLibrary::standard()),
      m_names(m_library.names())
{
}

const QStringList &SoundPlayer::availableSoundNames()
{
    return SoundLibrary::availableNames();
}

std::optional<QString> SoundPlayer::fileOf(const QString &name) const
{
    // Names were resolved when the library was made; a file removed since cannot be loaded.
    const std::optional<QString> file = m_library.filePath(name);
    if (!file || !QFileInfo::exists(*file))
        return std::nullopt;
    return file;
}

Result<void> SoundPlayer::play(const QString &name)
{
    QString chosen = name;
    std::optional<QString> file = fileOf(chosen);
    if (!file) {
        // A listed name whose file has vanished is kept, so the second lookup fails too and the
        // beep sounds; only unlisted names become the fallback.
        chosen = m_names.contains(name) ? name : fallbackSound;
        file = fileOf(chosen);
    }
    if (!file)
        return m_output.beep();
    // Stopping first lets a repeated sound start from its beginning.
    m_output.stop(chosen);
    m_playing = chosen;
    return m_output.play(chosen, *file);
}

} // namespace stillwick
