/*
 * Builds the JSON message for a browser request, adding the tab object only when a tab is set.
 */
#include "BrowserBridge.h"

namespace stillwick {

QJsonObject BrowserRequest::toJson() const
{
    QJsonObject json{
        {QStringLiteral("type"),
         action == Action::readFrontTab ? QStringLiteral("readFrontTab") : QStringLiteral("closeFrontTab")},
        {QStringLiteral("browser"), browserId},
    };
    if (tab) {
        // QJsonValue has no unsigned 64-bit constructor, so the profile is passed as qint64.
        json.insert(QStringLiteral("tab"), QJsonObject{{QStringLiteral("profile"), qint64(tab->profile)},
                                                       {QStringLiteral("id"), tab->id},
                                                       {QStringLiteral("url"), tab->url}});
    }
    return json;
}

} // namespace stillwick
