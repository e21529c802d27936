/*
 * Defines the session engine's logging categories; info messages and above show by default.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcSession, "stillwick.session", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, "stillwick.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCycle, "stillwick.cycle", QtInfoMsg)
Q_LOGGING_CATEGORY(lcModes, "stillwick.modes", QtInfoMsg)
