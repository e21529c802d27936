#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace stillwick {

// A tab as reading the front tab found it: in which browser profile, which tab, and the
// address it showed.
struct BrowserTab {
    quint64 profile = 0;
    qint64 id = -1;
    QString url;
    bool operator==(const BrowserTab &) const = default;
};

// One request to the companion extension inside a browser.
struct BrowserRequest {
    enum class Action {
        // Answers the address of the active tab of the front window, or "" when the browser
        // has no window; a tab is named in the reply when there is one.
        readFrontTab,
        // Closes the tab that reading named (`tab`), never another: only while it still shows
        // the address read and its window has the focus, else it answers noSuchTarget. Answers
        // "blanked" when that tab was the only tab of the only window and became
        // "about:blank", else "closed" (which closes a window that had only that tab).
        closeFrontTab,
    };
    QString browserId; // the browser's desktop-entry id
    Action action = Action::readFrontTab;
    std::optional<BrowserTab> tab; // for closeFrontTab

    // The message form: {"type": "readFrontTab" | "closeFrontTab", "browser": <id>}, with
    // "tab": {"profile", "id", "url"} when a tab is named.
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
    // For readFrontTab: the tab whose address `value` is, when there is one.
    std::optional<BrowserTab> tab;

    static BrowserReply answer(const QString &text, std::optional<BrowserTab> tab = std::nullopt)
    {
        return {text, Error::none, 0, std::move(tab)};
    }
    static BrowserReply failure(Error error, int code = 0) { return {std::nullopt, error, code, {}}; }
};

// Reaches the browsers' tabs through the companion extension. The answer may take as long as
// the browser takes; the bridge sets its own limits.
class BrowserBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts serving the extensions, so a browser's extension finds the running app; calling
    // it again does nothing. False (with the reason logged) when it cannot.
    virtual bool start() = 0;
    virtual QCoro::Task<BrowserReply> send(BrowserRequest request) = 0;
    // Whether the browser (by its desktop-entry id) runs for this user, with or without our
    // extension.
    virtual bool isRunning(const QString &browserId) const = 0;

Q_SIGNALS:
    // An extension of that browser connected or went away (the browser started or quit, or
    // the extension was added or removed).
    void extensionsChanged(const QString &browserId);
};

} // namespace stillwick
