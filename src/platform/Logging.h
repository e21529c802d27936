#pragma once

#include <QLoggingCategory>

// One category per service area, all under "stillwick.". Log lines never carry secrets
// (tokens, passwords, keys); identifiers and names are fine.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcSession)
Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcCycle)
Q_DECLARE_LOGGING_CATEGORY(lcModes)
Q_DECLARE_LOGGING_CATEGORY(lcBlocker)
Q_DECLARE_LOGGING_CATEGORY(lcDistraction)
Q_DECLARE_LOGGING_CATEGORY(lcSites)
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)
Q_DECLARE_LOGGING_CATEGORY(lcSounds)
Q_DECLARE_LOGGING_CATEGORY(lcLoopback)
Q_DECLARE_LOGGING_CATEGORY(lcVerdaleAuth)
Q_DECLARE_LOGGING_CATEGORY(lcVerdaleApi)
Q_DECLARE_LOGGING_CATEGORY(lcVerdaleSync)
Q_DECLARE_LOGGING_CATEGORY(lcVerdalePresence)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcBrowserBridge)
