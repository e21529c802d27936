/*
 * Defines the notifications log category, whose debug messages are off by default.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcNotifications, "stillwick.notifications", QtInfoMsg)
