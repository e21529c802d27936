#include "BrowserBridge.h"

namespace stillwick {

QJsonObject BrowserRequest::toJson() const
{
    return {
        {QStringLiteral("type"),
         action == Action::readFrontTab ? QStringLiteral("readFrontTab") : QStringLiteral("closeFrontTab")},
        {QStringLiteral("browser"), browserId},
    };
}

} // namespace stillwick
