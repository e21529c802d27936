/*
 * Decides for each redirect whether a credential-carrying request may follow it. The user-verified
 * policy makes Qt hold the redirect until redirectAllowed() is emitted, and guardRedirects() emits
 * it only for the same origin. Otherwise it aborts the reply and leaves the status on it as a
 * property.
 */
#include "RedirectGuard.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace stillwick {
namespace {

const char *refusedProperty = "stillwickRefusedRedirect";

int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

} // namespace

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    const QString scheme = a.scheme().toLower();
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(scheme)) == b.port(defaultPort(scheme));
}

void restrictRedirects(QNetworkRequest &request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
}

void guardRedirects(QNetworkReply *reply)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        if (isSameOrigin(reply->request().url(), reply->url().resolved(target))) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Stored before abort(), which can emit finished() at once; never 0, since 0 means nothing
        // was refused.
        reply->setProperty(refusedProperty, status > 0 ? status : 300);
        reply->abort();
    });
}

int refusedRedirectStatus(const QNetworkReply *reply)
{
    return reply->property(refusedProperty).toInt();
}

} // namespace stillwick
