/*
 * Defines the app's log category, silent below info by default.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcApp, "stillwick.app", QtInfoMsg)
