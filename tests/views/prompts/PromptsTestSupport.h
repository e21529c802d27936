#pragma once

#include "HubTestSupport.h"
#include "sessions/FocusMode.h"
#include "sessions/SessionManager.h"
#include "sessions/SessionStatus.h"

#include <QList>
#include <functional>
#include <optional>

namespace stillwick::test {

// One way a prompt comes up on the hub, the control the keyboard starts on there, and what that
// control's answer leaves: the current session's status, or none.
struct PromptOpening {
    const char *what;
    std::function<void(ViewsHub &)> open;
    const char *defaultControl;
    std::optional<SessionStatus> afterAnswer;
};

// Every prompt: the end of a `work` session, a `stretch` break, the wake prompt with a session
// paused and with none, and the break paused.
inline QList<PromptOpening> promptOpenings(const FocusMode &work, const FocusMode &stretch)
{
    return {
        {"session end",
         [work](ViewsHub &hub) {
             hub->startSession(work);
             hub.advance(60);
         },
         "startButton", SessionStatus::running},
        {"break", [stretch](ViewsHub &hub) { hub->startSession(stretch); }, "skipBreakButton", std::nullopt},
        {"wake, a session paused",
         [work](ViewsHub &hub) {
             hub->startSession(work);
             hub.advance(20);
             hub.fakes.sleepWake.sleep();
             hub.fakes.sleepWake.wake();
         },
         "resumeButton", SessionStatus::running},
        {"wake, nothing paused",
         [](ViewsHub &hub) {
             hub.fakes.sleepWake.sleep();
             hub.fakes.sleepWake.wake();
         },
         "startButton", SessionStatus::running},
        {"break, paused",
         [stretch](ViewsHub &hub) {
             hub->startSession(stretch);
             hub->sessions().pause(PauseReason::user);
         },
         "skipBreakButton", std::nullopt},
    };
}

} // namespace stillwick::test
