/*
 * Defines the history's logging category, which shows info messages and above by default.
 */
#include "history/HistoryLog.h"

Q_LOGGING_CATEGORY(lcHistory, "nelvaris.history", QtInfoMsg)
