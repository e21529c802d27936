#pragma once

#include <QLoggingCategory>

// The Linux backends' categories.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcBrowserBridge)
Q_DECLARE_LOGGING_CATEGORY(lcSounds)
