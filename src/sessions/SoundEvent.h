#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace stillwick {

// The occasions for a sound; the raw values key the sound-name preference.
enum class SoundEvent { sessionEnd, breakEnd, distraction };

inline const QList<SoundEvent> &allSoundEvents()
{
    static const QList<SoundEvent> all{SoundEvent::sessionEnd, SoundEvent::breakEnd, SoundEvent::distraction};
    return all;
}

inline QString toString(SoundEvent event)
{
    switch (event) {
    case SoundEvent::sessionEnd:
        return QStringLiteral("sessionEnd");
    case SoundEvent::breakEnd:
        return QStringLiteral("breakEnd");
    case SoundEvent::distraction:
        return QStringLiteral("distraction");
    }
    return QStringLiteral("sessionEnd");
}

inline std::optional<SoundEvent> soundEventFromString(const QString &raw)
{
    for (SoundEvent event : allSoundEvents()) {
        if (raw == toString(event))
            return event;
    }
    return std::nullopt;
}

// The sound an event plays when the user chose none, or chose one that is not installed.
inline QString defaultSoundName(SoundEvent event)
{
    switch (event) {
    case SoundEvent::sessionEnd:
        return QStringLiteral("Glass");
    case SoundEvent::breakEnd:
        return QStringLiteral("Hero");
    case SoundEvent::distraction:
        return QStringLiteral("Tink");
    }
    return QStringLiteral("Glass");
}

} // namespace stillwick
