#pragma once

#include <QLoggingCategory>

// The planner's categories.
Q_DECLARE_LOGGING_CATEGORY(lcLoopback)
Q_DECLARE_LOGGING_CATEGORY(lcVerdaleAuth)
Q_DECLARE_LOGGING_CATEGORY(lcVerdaleApi)
Q_DECLARE_LOGGING_CATEGORY(lcVerdaleSync)
Q_DECLARE_LOGGING_CATEGORY(lcVerdalePresence)
