/*
 * Paints the logo and icons in code with QPainter: paintLogo draws a side view of a focuser and
 * the name onto black, and paintIcon draws a ring with a dot. The day logo is white ink turned
 * greyscale; the night pieces are a dim red on black.
 */
#include "app/Artwork.h"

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
    // Shapes sit at fixed x positions up to 58 and scale with the height only; the name starts at
    // 66 and ends 4 pixels short of the right edge.
    p.drawRect(QRectF(8, h * 0.30, 34, h * 0.40));   // body
    p.drawRect(QRectF(42, h * 0.38, 16, h * 0.24));  // draw tube
    p.drawEllipse(QPointF(25, h * 0.82), 6, 6);      // focus knob
    QFont font(QStringLiteral("Liberation Sans"));
    // 42% of the height: 23 pixels for a 55-pixel logo.
    font.setPixelSize(int(h * 0.42));
    font.setBold(true);
    font.setLetterSpacing(QFont::PercentageSpacing, 110);
    p.setFont(font);
    p.drawText(QRectF(66, 0, size.width() - 70, h), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("NELVARIS"));
}

QPixmap paintPixmap(const QSize &size, qreal dpr, const QColor &ink)
{
    // Device pixels are the logical size times the ratio, so 200 by 55 at 2 gives 400 by 110,
    // while painting uses logical coordinates.
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    QPainter p(&pixmap);
    paintLogo(p, size, ink);
    return pixmap;
}

// A ring with a centre dot, the mark of a focused star.
QPixmap paintIcon(int side, const QColor &ink, const QColor &ground)
{
    QPixmap pixmap(side, side);
    pixmap.fill(ground);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A tenth of the side: 1.6 pixels at 16, 3.2 at 32.
    p.setPen(QPen(ink, side / 10.0));
    const QRectF ring(side * 0.15, side * 0.15, side * 0.7, side * 0.7);
    p.drawEllipse(ring);
    p.setBrush(ink);
    p.drawEllipse(ring.center(), side * 0.1, side * 0.1);
    return pixmap;
}
} // namespace

QPixmap drawDayLogo(qreal dpr)
{
    QImage grey = paintPixmap(QSize(200, 55), dpr, kDayInk).toImage().convertToFormat(
        QImage::Format_Grayscale8);
    QPixmap pixmap = QPixmap::fromImage(grey);
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QPixmap drawNightLogo(qreal dpr)
{
    return paintPixmap(QSize(200, 56), dpr, kNightInk);
}

QIcon drawFormIcon()
{
    return QIcon(paintIcon(16, QColor(40, 40, 40), QColor(230, 230, 230)));
}

QIcon drawDayIcon()
{
    return QIcon(paintIcon(32, kDayInk, Qt::black));
}

QIcon drawNightIcon()
{
    return QIcon(paintIcon(16, kNightInk, Qt::black));
}
