#include "adapter/AdapterLog.h"

// Debug messages are off unless QT_LOGGING_RULES turns them on; warnings and
// worse are always shown.
Q_LOGGING_CATEGORY(lcAdapter, "nelvaris.adapter", QtInfoMsg)
