// The program's own pictures, drawn in code: the day and night logos and the
// three window icons (the window's own, the day icon and the night icon).
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRectF>

QPixmap drawDayLogo(qreal devicePixelRatio);   // 200 x 55, white on black, greyscale
QPixmap drawNightLogo(qreal devicePixelRatio); // 200 x 56, red on black
QIcon drawFormIcon();                          // 16 x 16, shown until night vision is first switched
QIcon drawDayIcon();                           // 32 x 32
QIcon drawNightIcon();                         // 16 x 16, red on black

// The mark of a focused star that every icon shows: a ring and a centre dot,
// both stroked in ink, on a square ground. Lengths are in the icon's own
// units, so the same figure serves a pixel image and a scalable drawing.
struct StarMark {
    qreal side;
    QColor ink;
    QColor ground;
    QRectF ring;
    qreal lineWidth;
    qreal dotRadius;
};

StarMark dayStarMark(qreal side);          // the day icon's: white on black
QImage drawStarMark(const StarMark &mark); // side x side pixels
