#pragma once

#include <QLoggingCategory>

// The blocking services' categories.
Q_DECLARE_LOGGING_CATEGORY(lcBlocker)
Q_DECLARE_LOGGING_CATEGORY(lcDistraction)
Q_DECLARE_LOGGING_CATEGORY(lcSites)
