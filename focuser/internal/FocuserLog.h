#pragma once

#include <QLoggingCategory>

// What the focuser core has to say (a watchdog that had to switch off, a
// command the adapter refused), on standard error.
Q_DECLARE_LOGGING_CATEGORY(lcFocuser)
