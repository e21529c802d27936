/*
 * Holds the fakes by value and hands them out together through seams(). The seams refer to the
 * objects in here, so this struct must outlive whatever is built from them.
 */
#pragma once

#include "platform/Defaults.h"
#include "platform/PlatformSeams.h"
#include "platform/fake/FakeBrowserBridge.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeKeyboardActivity.h"
#include "platform/fake/FakeNetworkReachability.h"
#include "platform/fake/FakeNotifications.h"
#include "platform/fake/FakeSleepWakeSource.h"
#include "platform/fake/FakeSoundOutput.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/MemorySecretStore.h"
#include "platform/fake/RecordingUrlOpener.h"

namespace stillwick {

// One fake of every seam, for building the hub in tests; the preferences live in a suite file
// in `configFolder`.
struct FakePlatform {
    explicit FakePlatform(const QString &configFolder)
        : defaults(std::make_shared<Defaults>(configFolder, QString::fromLatin1(Defaults::standardSuiteName)))
    {
    }

    PlatformSeams seams()
    {
        // Matched by position, so a new seam has to go in at the place where PlatformSeams expects
        // it.
        return {clock,       workspace, browserBridge, sleepWake, notifications, soundOutput,
                secretStore, urlOpener, network,       keyboard,  defaults};
    }

    FakeClock clock;
    FakeWorkspace workspace;
    FakeBrowserBridge browserBridge;
    FakeSleepWakeSource sleepWake;
    FakeNotifications notifications;
    FakeSoundOutput soundOutput;
    MemorySecretStore secretStore;
    RecordingUrlOpener urlOpener;
    FakeNetworkReachability network;
    // Keeps a reference to `clock`, so it must stay declared after it: members are built in this
    // order and destroyed in reverse.
    FakeKeyboardActivity keyboard{clock};
    std::shared_ptr<Defaults> defaults;
};

} // namespace stillwick
