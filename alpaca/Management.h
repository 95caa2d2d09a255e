// The management API: which API versions the server speaks, the server's
// description, and the one device it serves.
#pragma once

#include "alpaca/AlpacaAnswer.h"

#include <QString>

#include <optional>

namespace alpaca {

// The answer at this management path ("/management/apiversions", ...), or
// nothing when the path is none of them.
std::optional<Answer> managementAnswer(const QString &path, const QString &uniqueId);

} // namespace alpaca
