#pragma once

#include <QLoggingCategory>

// The shell's categories.
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)
