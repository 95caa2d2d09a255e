// What the calibration and the go-to both say to the user.
#pragma once

#include <QString>

namespace positioning {

inline const QString kNotConnected = QStringLiteral("Focuser Controller is not connected!");
inline const QString kStopped = QStringLiteral("Stopped");

} // namespace positioning
