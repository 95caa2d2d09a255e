// Writes the program's icon for the desktop's hicolor icon theme, from the
// artwork the window itself draws (the day icon's focused-star mark):
//   <folder>/hicolor/<N>x<N>/apps/<name>.png   for the theme's usual sizes
//   <folder>/hicolor/scalable/apps/<name>.svg  the same figure, scalable
//
//   nelvaris_icon_export <folder> <name>
#include "window/form/Artwork.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

namespace {
const int kThemeSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
const qreal kSvgSide = 256;

QString svgNumber(qreal value)
{
    return QString::number(value, 'g', 6);
}

// The same strokes the painter makes in drawStarMark: the ring, then the dot
// filled and outlined with the ring's pen.
QByteArray svgOf(const StarMark &mark)
{
    const QPointF centre = mark.ring.center();
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\">\n"
               "  <rect width=\"%1\" height=\"%1\" fill=\"%2\"/>\n"
               "  <g stroke=\"%3\" stroke-width=\"%4\">\n"
               "    <ellipse cx=\"%5\" cy=\"%6\" rx=\"%7\" ry=\"%8\" fill=\"none\"/>\n"
               "    <circle cx=\"%5\" cy=\"%6\" r=\"%9\" fill=\"%3\"/>\n"
               "  </g>\n"
               "</svg>\n")
        .arg(svgNumber(mark.side), mark.ground.name(), mark.ink.name(), svgNumber(mark.lineWidth),
             svgNumber(centre.x()), svgNumber(centre.y()), svgNumber(mark.ring.width() / 2),
             svgNumber(mark.ring.height() / 2), svgNumber(mark.dotRadius))
        .toUtf8();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
           && file.write(bytes) == bytes.size();
}

bool writePng(const QString &path, const QImage &image)
{
    return QDir().mkpath(QFileInfo(path).path()) && image.save(path, "PNG");
}
} // namespace

int main(int argc, char *argv[])
{
    // Images are painted in memory only: no application object, no display.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> <icon name>\n", argv[0]);
        return 2;
    }
    const QDir theme(QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("hicolor")));
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int side : kThemeSizes) {
        const QString path = theme.filePath(QStringLiteral("%1x%1/apps/%2.png").arg(side).arg(name));
        if (!writePng(path, drawStarMark(dayStarMark(side)))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString svg = theme.filePath(QStringLiteral("scalable/apps/%1.svg").arg(name));
    if (!writeFile(svg, svgOf(dayStarMark(kSvgSide)))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg));
        return 1;
    }
    return 0;
}
