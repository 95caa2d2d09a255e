// The program draws itself with the Fusion style and a complete palette of its
// own, so its colours look the same on every desktop.
#pragma once

class QApplication;
class QPalette;

void applyProgramStyle(QApplication &app);
QPalette dayPalette();
