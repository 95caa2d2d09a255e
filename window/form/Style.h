// The program draws itself with the Fusion style and a complete palette of its
// own, so its colours look the same on every desktop. The night palette is the
// scheme of the night-vision mode: deep red on black, every role of every
// colour group set, so no white or blue light is left anywhere.
#pragma once

class QApplication;
class QPalette;
class QStyle;

void applyProgramStyle(QApplication &app);
// Fusion, with a text caret drawn in the palette's text colour. Fusion inverts
// the pixels under the caret, which on the black boxes of the night scheme
// gives a white caret.
QStyle *createProgramStyle();
// Switches between that style and the night style, which paints with the
// palette's colours only. The palettes must be set again afterwards.
void useNightStyle(bool night);
QPalette dayPalette();
QPalette nightPalette();
