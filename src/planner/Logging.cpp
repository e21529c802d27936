/*
 * Defines the planner's log categories, named so that logging rules can switch each on or off by
 * itself.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcLoopback, "stillwick.loopback", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVerdaleAuth, "stillwick.verdale-auth", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVerdaleApi, "stillwick.verdale-api", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVerdaleSync, "stillwick.verdale-sync", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVerdalePresence, "stillwick.verdale-presence", QtInfoMsg)
