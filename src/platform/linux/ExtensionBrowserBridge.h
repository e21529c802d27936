#pragma once

#include "platform/BrowserBridge.h"

#include <functional>

namespace stillwick {

class BrowserBridgeServer;

// The browser bridge over our companion extension: reading asks each profile of the browser
// for its front tab (the one with the focused window wins), closing asks the profile that
// showed the tab (through BrowserBridgeServer). A browser that runs without our extension
// answers notConnected; one that does not run, notRunning.
class ExtensionBrowserBridge final : public BrowserBridge {
public:
    // Codes of `failed` replies.
    enum FailureCode {
        noAnswer = 1,       // the extension did not answer in time
        protocolBroken = 2, // the extension's answer broke the protocol
        connectionLost = 3, // the extension went away while asked
        extensionError = 4, // the extension could not read the tab
    };

    // `isRunning` tells whether a browser (by its desktop-entry id) runs for this user; the
    // process table by default.
    explicit ExtensionBrowserBridge(BrowserBridgeServer &server,
                                    std::function<bool(const QString &)> isRunning = {});

    // Listens on the bridge's socket unless it already does.
    bool start() override;
    QCoro::Task<BrowserReply> send(BrowserRequest request) override;
    bool isRunning(const QString &browserId) const override;

private:
    QCoro::Task<BrowserReply> closeTab(BrowserRequest request);

    BrowserBridgeServer &m_server;
    std::function<bool(const QString &)> m_isRunning;
};

} // namespace stillwick
