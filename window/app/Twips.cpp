/*
 * Converts between twips and pixels at the widget's horizontal logical DPI, so 150 twips at 96 dpi
 * is 10 pixels.
 */
#include "window/app/Twips.h"

#include <QWidget>

#include <cmath>

namespace {
constexpr double kTwipsPerInch = 1440.0;
}

int twipsToPixels(double twips, const QWidget *widget)
{
    // Rounds to the nearest pixel rather than truncating, so 100 twips at 96 dpi (6.67) gives 7.
    return int(std::lround(twips * widget->logicalDpiX() / kTwipsPerInch));
}

double pixelsToTwips(int pixels, const QWidget *widget)
{
    return pixels * kTwipsPerInch / widget->logicalDpiX();
}
