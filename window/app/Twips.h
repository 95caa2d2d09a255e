// The window is designed in twips (1/1440 inch; 15 twips per pixel at
// 96 dpi). These convert at the screen's logical DPI, so the layout scales
// with it.
#pragma once

class QWidget;

int twipsToPixels(double twips, const QWidget *widget);
double pixelsToTwips(int pixels, const QWidget *widget);
