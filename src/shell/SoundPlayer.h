#pragma once

#include "platform/Result.h"
#include "platform/SoundLibrary.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace stillwick {

class PreferencesStore;
class SoundOutput;

// Plays the short sounds of a session's end, a break's end and a distraction. Callers decide
// whether a sound plays at all and which name belongs to their event (preferences().soundName()).
class SoundPlayer {
public:
    // Without a library, the process-wide library of the standard sound folders is used.
    SoundPlayer(PreferencesStore &preferences, SoundOutput &output, std::optional<SoundLibrary> library = {});

    // The sorted names of the installed sounds, listed once per run.
    static const QStringList &availableSoundNames();

    PreferencesStore &preferences() const { return m_preferences; }
    // The sound last started, if any.
    const std::optional<QString> &playing() const { return m_playing; }

    // Plays the named sound from its beginning; a name that is not installed plays "Glass",
    // and when no file can be found at all the desktop's alert sounds. An error when the
    // sound output could not start it (no audio device...); callers other than diagnostics
    // let a sound go silently.
    Result<void> play(const QString &name);

private:
    std::optional<QString> fileOf(const QString &name) const;

    PreferencesStore &m_preferences;
    SoundOutput &m_output;
    SoundLibrary m_library;
    QStringList m_names;
    std::optional<QString> m_playing;
};

} // namespace stillwick
