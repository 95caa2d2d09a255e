// Creates every control of the main window at its design place, with its
// caption, tooltip, font and design value.
#pragma once

#include "window/form/Controls.h"

class QWidget;

// The design size of the window's client area and its outer height, twips.
inline constexpr int kDesignClientWidth = 15135;
inline constexpr int kDesignClientHeight = 1470;
inline constexpr int kDesignOuterHeight = 1875;
// Border and title bar around the client area, twips; the stored geometry is
// the outer size, whatever the window manager draws.
inline constexpr int kFrameWidthTwips = 120;
inline constexpr int kFrameHeightTwips = kDesignOuterHeight - kDesignClientHeight;

void buildControls(QWidget *window, Controls &ui);
