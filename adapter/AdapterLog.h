#pragma once

#include <QLoggingCategory>

// Diagnostics about the adapter, on standard error: finding and loading its
// library (debug messages, off by default), and failures that the user must
// learn of when there is no window to show them.
Q_DECLARE_LOGGING_CATEGORY(lcAdapter)
