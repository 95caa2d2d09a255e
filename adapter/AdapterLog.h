#pragma once

#include <QLoggingCategory>

// Diagnostics about finding and loading the adapter library, on standard error.
Q_DECLARE_LOGGING_CATEGORY(lcAdapter)
