#include "adapter/AdapterLog.h"

Q_LOGGING_CATEGORY(lcAdapter, "nelvaris.adapter", QtInfoMsg)
