/*
 * Defines the blocking log categories; info messages and above are on by default.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcBlocker, "stillwick.blocker", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDistraction, "stillwick.distraction", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSites, "stillwick.sites", QtInfoMsg)
