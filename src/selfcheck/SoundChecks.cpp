// The "Sounds" group: the sound preferences and the list of installed sounds.
#include "Checks.h"
#include "SelfCheckRun.h"
#include "sessions/PreferencesStore.h"
#include "shell/SoundPlayer.h"

namespace stillwick {

// Scratch settings start out empty, so the first reads show the defaults and not the user's own
// choices. These have to come before the first setSoundName().
void checks::soundSettings(SelfCheckRun &run)
{
    PreferencesStore prefs(run.scratchDefaults());
    const QStringList installed = SoundPlayer::availableSoundNames();

    run.expect(prefs.soundsEnabled(), QStringLiteral("sounds are on by default"));
    run.expect(prefs.soundName(SoundEvent::sessionEnd) == QLatin1String("Glass"),
               QStringLiteral("session end defaults to Glass"));
    run.expect(prefs.soundName(SoundEvent::breakEnd) == QLatin1String("Hero"),
               QStringLiteral("break end defaults to Hero"));
    prefs.setSoundName(QStringLiteral("NotARealSound"), SoundEvent::sessionEnd);
    run.expect(prefs.soundName(SoundEvent::sessionEnd) == QLatin1String("Glass"),
               QStringLiteral("a sound that is not installed falls back to the default"));
    // With no sound installed, first() would have no element to return, so this check is left out
    // and the run counts one check fewer. The check for Glass below then reports the empty list as
    // a failure.
    if (!installed.isEmpty()) {
        prefs.setSoundName(installed.first(), SoundEvent::sessionEnd);
        run.expect(prefs.soundName(SoundEvent::sessionEnd) == installed.first(),
                   QStringLiteral("an installed sound is kept"));
    }
    run.expect(installed.contains(QStringLiteral("Glass")),
               QStringLiteral("the system sounds directory is readable"));
}

} // namespace stillwick
