#pragma once

#include <QString>

namespace stillwick {

// Plays sound files. A name stands for one shared sound: playing a name that is still sounding
// starts it again from the beginning, while other names play on. Nothing here blocks, and
// failures (no audio device, an unreadable file) are swallowed: a sound is never worth an error.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // Starts `filePath` as the sound called `name`.
    virtual void play(const QString &name, const QString &filePath) = 0;
    // Stops the sound called `name` when it is sounding.
    virtual void stop(const QString &name) = 0;
    // The desktop's alert sound, for when no sound file can be found at all.
    virtual void beep() = 0;
};

} // namespace stillwick
