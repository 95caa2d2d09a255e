/*
 * Paints the logos and icons with QPainter when they are asked for. A logo is drawn on black into
 * a pixmap sized for the device pixel ratio, and the day logo is then made greyscale. Every icon
 * comes from one StarMark whose ring, stroke and dot scale with its side; it is rendered into an
 * RGB image and wrapped in an icon.
 */
#include "window/form/Artwork.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kDayInk(255, 255, 255);
const QColor kNightInk(200, 0, 0);

// A focuser seen from the side: a draw tube in its body with a focus knob,
// and the name beside it.
void paintLogo(QPainter &p, const QSize &size, const QColor &ink)
{
    p.fillRect(QRect(QPoint(0, 0), size), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    const int h = size.height();
    p.setPen(QPen(ink, 2));
    // Horizontal positions are fixed while vertical ones follow the height, so the logos may
    // differ only in height.
    p.drawRect(QRectF(8, h * 0.30, 34, h * 0.40));  // body
    p.drawRect(QRectF(42, h * 0.38, 16, h * 0.24)); // draw tube
    p.drawEllipse(QPointF(25, h * 0.82), 6, 6);     // focus knob
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(int(h * 0.42));
    font.setBold(true);
    font.setLetterSpacing(QFont::PercentageSpacing, 110);
    p.setFont(font);
    // The name starts at x 66, just past the draw tube's end at 58, and is centred vertically.
    p.drawText(QRectF(66, 0, size.width() - 70, h), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("NELVARIS"));
}

QPixmap paintPixmap(const QSize &size, qreal dpr, const QColor &ink)
{
    // The backing store is size times dpr (200 x 55 at dpr 2 gives 400 x 110); setting the ratio
    // lets paintLogo keep drawing in logical units.
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    QPainter p(&pixmap);
    paintLogo(p, size, ink);
    return pixmap;
}

StarMark starMark(qreal side, const QColor &ink, const QColor &ground)
{
    // The ring is centred and spans 70% of the side: for side 16 it starts at 2.4 and is 11.2
    // wide, with a stroke and a dot radius of 1.6 each.
    const QRectF ring(side * 0.15, side * 0.15, side * 0.7, side * 0.7);
    return {side, ink, ground, ring, side / 10.0, side * 0.1};
}

QIcon iconOf(const StarMark &mark)
{
    return QIcon(QPixmap::fromImage(drawStarMark(mark)));
}
} // namespace

QPixmap drawDayLogo(qreal dpr)
{
    QImage grey = paintPixmap(QSize(200, 55), dpr, kDayInk).toImage().convertToFormat(QImage::Format_Grayscale8);
    QPixmap pixmap = QPixmap::fromImage(grey);
    // The ratio is set on the new pixmap so that it shows at 200 x 55 logical pixels.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QPixmap drawNightLogo(qreal dpr)
{
    return paintPixmap(QSize(200, 56), dpr, kNightInk);
}

QIcon drawFormIcon()
{
    return iconOf(starMark(16, QColor(40, 40, 40), QColor(230, 230, 230)));
}

QIcon drawDayIcon()
{
    return iconOf(dayStarMark(32));
}

QIcon drawNightIcon()
{
    return iconOf(starMark(16, kNightInk, Qt::black));
}

StarMark dayStarMark(qreal side)
{
    return starMark(side, kDayInk, Qt::black);
}

QImage drawStarMark(const StarMark &mark)
{
    // The image side is the side rounded to whole pixels.
    const int side = qRound(mark.side);
    // RGB32 has no alpha channel, so the ground fills every pixel.
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(mark.ground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(mark.ink, mark.lineWidth));
    p.drawEllipse(mark.ring);
    // The brush is set only after the ring is drawn, so the ring stays hollow and only the dot is
    // filled.
    p.setBrush(mark.ink);
    p.drawEllipse(mark.ring.center(), mark.dotRadius, mark.dotRadius);
    return image;
}
