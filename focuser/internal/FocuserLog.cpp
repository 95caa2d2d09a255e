/*
 * Defines the core's log category; info and above shown by default.
 */
#include "focuser/internal/FocuserLog.h"

Q_LOGGING_CATEGORY(lcFocuser, "nelvaris.focuser", QtInfoMsg)
