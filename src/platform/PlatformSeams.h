#pragma once

#include <memory>

namespace stillwick {

class BrowserBridge;
class Clock;
class Defaults;
class KeyboardActivity;
class NetworkReachability;
class Notifications;
class SecretStore;
class SleepWakeSource;
class SoundOutput;
class UrlOpener;
class Workspace;

// Every operating-system facility the app's hub builds its services on, in one place: the
// real backends in the app (LinuxPlatform), fakes in tests. The objects are owned elsewhere
// and outlive the hub.
struct PlatformSeams {
    Clock &clock;
    Workspace &workspace;
    BrowserBridge &browserBridge;
    SleepWakeSource &sleepWake;
    Notifications &notifications;
    SoundOutput &soundOutput;
    SecretStore &secretStore;
    UrlOpener &urlOpener;
    NetworkReachability &network;
    KeyboardActivity &keyboard;
    // The standard preferences suite.
    std::shared_ptr<Defaults> defaults;
};

} // namespace stillwick
