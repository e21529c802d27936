/*
 * Holds the fixed table of browsers the site blocker works with and builds the requests sent to
 * them. Both requests carry the entry's id, which is also what browser() searches for.
 */
#include "SupportedBrowser.h"

namespace stillwick {

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const QList<SupportedBrowser> &SupportedBrowser::all()
{
    using E = Extension;
    static const QList<SupportedBrowser> browsers = {
        {QStringLiteral("chromium"), QStringLiteral("Chromium"), E::chromium},
        {QStringLiteral("google-chrome"), QStringLiteral("Chrome"), E::chromium},
        {QStringLiteral("brave-browser"), QStringLiteral("Brave"), E::chromium},
        {QStringLiteral("microsoft-edge"), QStringLiteral("Edge"), E::chromium},
        {QStringLiteral("vivaldi-stable"), QStringLiteral("Vivaldi"), E::chromium},
        {QStringLiteral("opera"), QStringLiteral("Opera"), E::chromium},
        {QStringLiteral("firefox-esr"), QStringLiteral("Firefox ESR"), E::firefox},
        {QStringLiteral("firefox"), QStringLiteral("Firefox"), E::firefox},
    };
    return browsers;
}

std::optional<SupportedBrowser> SupportedBrowser::browser(const QString &bundleIdentifier)
{
    for (const SupportedBrowser &browser : all()) {
        if (browser.bundleIdentifier == bundleIdentifier)
            return browser;
    }
    return std::nullopt;
}

BrowserRequest SupportedBrowser::readRequest() const
{
    return {bundleIdentifier, BrowserRequest::Action::readFrontTab, std::nullopt};
}

// Passes on the tab that a read returned, so the request still names that tab if another has come
// to the front since.
BrowserRequest SupportedBrowser::closeRequest(const BrowserTab &tab) const
{
    return {bundleIdentifier, BrowserRequest::Action::closeFrontTab, tab};
}

} // namespace stillwick
