// The program's own pictures, drawn in code: the day and night logos and the
// three window icons (the window's own, the day icon and the night icon).
#pragma once

#include <QIcon>
#include <QPixmap>

QPixmap drawDayLogo(qreal devicePixelRatio);   // 200 x 55, white on black, greyscale
QPixmap drawNightLogo(qreal devicePixelRatio); // 200 x 56, red on black
QIcon drawFormIcon();  // 16 x 16, shown until night vision is first switched
QIcon drawDayIcon();   // 32 x 32
QIcon drawNightIcon(); // 16 x 16, red on black
