#pragma once

#include "platform/Result.h"

#include <QString>

namespace stillwick {

// Plays sound files. A name stands for one shared sound: playing a name that is still sounding
// starts it again from the beginning, while other names play on. Nothing here blocks. A sound
// that cannot start (no audio device, an unreadable file) says why; only diagnostics looks,
// as a sound is never worth an error to the user.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // Starts `filePath` as the sound called `name`.
    virtual Result<void> play(const QString &name, const QString &filePath) = 0;
    // Stops the sound called `name` when it is sounding.
    virtual void stop(const QString &name) = 0;
    // The desktop's alert sound, for when no sound file can be found at all.
    virtual Result<void> beep() = 0;
};

} // namespace stillwick
