// The members of focuser device 0, by the name its URL ends with
// (/api/v1/focuser/0/<name>) and the HTTP method that reaches them.
#pragma once

#include "alpaca/AlpacaAnswer.h"
#include "alpaca/FocuserDevice.h"
#include "alpaca/Parameters.h"

#include <QString>

#include <functional>
#include <vector>

namespace alpaca {

enum class Method { Get, Put };

struct Member {
    QString name;
    Method method;
    std::function<Answer(FocuserDevice &, const Parameters &)> answer;
};

// Every member, with both methods of those that have both.
const std::vector<Member> &focuserMembers();

// What this device tells about itself.
inline constexpr int kInterfaceVersion = 4;
QString deviceName();
QString driverVersion();

} // namespace alpaca
