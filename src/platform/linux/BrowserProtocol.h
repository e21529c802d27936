#pragma once

#include <QJsonObject>
#include <QString>

// What the companion browser extension, our native-messaging host and the app say to each
// other. Every message crosses a trust boundary (browser to host, any local process to the
// app), so each side checks every message it receives against these rules before using it.
//
//   extension -> app   {"type":"hello","protocol":1,"browser":"Chromium","version":"1.0"}
//                      {"type":"reply","id":7,"ok":true,"result":{...}}
//                      {"type":"reply","id":7,"ok":false,"error":"..."}
//   host -> app        {"type":"host","protocol":1,"origin":"chrome-extension://.../"}
//   app -> extension   {"id":7,"type":"frontTab"}
//                      {"id":8,"type":"closeTab","tabId":42,"url":"https://..."}
//                      {"id":9,"type":"blankTab","tabId":42}
//
// Results: frontTab {"window":false} or {"window":true,"url":"...","tabId":42,"lastTab":false,
// "focused":true}; closeTab {"outcome":"closed"} or, for the only tab of the only window,
// {"outcome":"blanked"}; blankTab {"outcome":"blanked"}. closeTab acts only on that tab, only
// while it shows "url" (when given) and its window has the focus; otherwise it is refused.
// The app learns which browser a host serves from the host's process, never from a message.
namespace stillwick::BrowserProtocol {

inline constexpr int version = 1;
// The native-messaging host name, the file name of its manifests.
inline constexpr const char *hostName = "app.stillwick.stillwick";
// Fixed by the public key in browser-extension/manifest.json.
inline constexpr const char *chromiumExtensionId = "bbcpmkklfmnahgomhdgkbcodmonhmkeb";
// browser_specific_settings.gecko.id in browser-extension/manifest.json.
inline constexpr const char *firefoxAddonId = "companion@stillwick.app";
// The extension cuts longer addresses; the host part, all the app needs, always survives.
inline constexpr qsizetype maxUrlLength = 8192;

// "chrome-extension://<id>/", as Chromium names our extension to the host.
QString chromiumOrigin();
// The app's socket for hosts: owner-only, in $XDG_RUNTIME_DIR.
QString socketPath();

// Each check answers why the message is refused, or an empty text when it is sound.
// Unknown fields are ignored, so either side may add fields later.

// A message from the extension: hello or reply.
QString checkFromExtension(const QJsonObject &message);
// A request from the app to the extension.
QString checkRequest(const QJsonObject &message);
// The host's own first message to the app.
QString checkHostHello(const QJsonObject &message);
// The result of a successful reply to a request of that type.
QString checkResult(const QString &requestType, const QJsonObject &result);

} // namespace stillwick::BrowserProtocol
