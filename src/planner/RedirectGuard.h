#pragma once

class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace stillwick {

// Requests that carry a token or a password follow a redirect only within the origin they
// were sent to, so the credentials never travel to another host. Call restrictRedirects() on
// the request before sending it and guardRedirects() on its reply at once.
void restrictRedirects(QNetworkRequest &request);
void guardRedirects(QNetworkReply *reply);
// The status of the redirect that was refused, or 0 when none was: the answer to report.
int refusedRedirectStatus(const QNetworkReply *reply);
// Same scheme, host and port (the scheme's default when none is written).
bool isSameOrigin(const QUrl &a, const QUrl &b);

} // namespace stillwick
