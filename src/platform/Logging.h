#pragma once

#include <QLoggingCategory>

// Each library declares the categories it logs to in its own Logging.h, all named
// "stillwick.<category>" and showing info and above unless QT_LOGGING_RULES asks for
// debug lines ("stillwick.*.debug=true"). Log lines never carry secrets (tokens,
// passwords, keys); identifiers and names are fine.

// The platform core's categories; "stillwick.app" is also where the app as a whole logs.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
