/*
 * Defines the backends' logging categories, which drop debug messages by default.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "stillwick.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBrowserBridge, "stillwick.browser-bridge", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSounds, "stillwick.sounds", QtInfoMsg)
