#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace stillwick {

// One request to the companion extension inside a browser.
struct BrowserRequest {
    enum class Action {
        // Answers the address of the active tab of the front window, or "" when the browser
        // has no window.
        readFrontTab,
        // Answers "no-window" when the browser has no window, "blanked" when it turned the only
        // tab of the only window into "about:blank", and "closed" when it closed the active tab
        // of the front window (which closes a window that had only that tab).
        closeFrontTab,
    };
    QString browserId; // the browser's desktop-entry id
    Action action = Action::readFrontTab;

    // The message form: {"type": "readFrontTab" | "closeFrontTab", "browser": <id>}.
    QJsonObject toJson() const;
    bool operator==(const BrowserRequest &) const = default;
};

struct BrowserReply {
    enum class Error {
        none,
        notConnected, // no extension of ours is connected for that browser
        unsupported,  // the browser's extension cannot do this
        noSuchTarget, // the window or tab asked for was not there
        notRunning,   // the browser is not running
        failed,       // anything else; `code` says more
    };
    std::optional<QString> value;
    Error error = Error::none;
    int code = 0;

    static BrowserReply answer(const QString &text) { return {text, Error::none, 0}; }
    static BrowserReply failure(Error error, int code = 0) { return {std::nullopt, error, code}; }
};

// Reaches the browsers' tabs through the companion extension. The answer may take as long as
// the browser takes; the bridge sets its own limits.
class BrowserBridge {
public:
    virtual ~BrowserBridge() = default;
    // Starts serving the extensions, so a browser's extension finds the running app; calling
    // it again does nothing. False (with the reason logged) when it cannot.
    virtual bool start() = 0;
    virtual QCoro::Task<BrowserReply> send(BrowserRequest request) = 0;
};

} // namespace stillwick
