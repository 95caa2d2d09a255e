#include "window/plot/PositionPlot.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

namespace {
// Every colour the plot paints, per scheme. At night only reds: red, green
// and blue of every pixel but the red are 0, also where colours blend; the
// sources then differ by the shape of their marks as much as by their red.
struct Colours {
    QColor background, frame, text, grid, setpoint, green, yellow, forwardRun, reverseRun, runShade;
    QColor source[plot::kSourceCount];
};

Colours dayColours()
{
    return {Qt::white,
            QColor(96, 96, 96),
            Qt::black,
            QColor(224, 224, 224),
            QColor(0, 128, 0),
            QColor(0, 255, 0, 90),
            QColor(255, 255, 0, 110),
            QColor(230, 130, 0),
            QColor(120, 60, 200),
            QColor(128, 128, 128, 28),
            {QColor(0, 0, 0), QColor(0, 64, 192), QColor(200, 0, 110), QColor(0, 130, 130), QColor(120, 80, 0),
             QColor(110, 110, 110)}};
}

Colours nightColours()
{
    auto red = [](int r, int alpha = 255) { return QColor(r, 0, 0, alpha); };
    return {red(0),
            red(0x60),
            red(0xc8),
            red(0x24),
            red(0xc8),
            red(0xff, 90),
            red(0xff, 40),
            red(0xff),
            red(0x90),
            red(0xff, 22),
            {red(0xff), red(0xff), red(0xe0), red(0xc0), red(0xa0), red(0x90)}};
}

// The thinnest the setpoint's bands are drawn, in pixels: a tolerance much
// finer than a pixel still shows where "close enough" is.
constexpr double kThinnestGreen = 6;
constexpr double kThinnestYellow = 14;
// The narrowest mark of a motor run, in pixels.
constexpr double kNarrowestRun = 3;
// Up to this many readings in view, each gets a mark of its source.
constexpr int kMostMarks = 400;
constexpr double kMarkRadius = 3;
// The ring around the last reading, which is often at the right edge: its
// label starts clear of it.
constexpr int kRingRadius = int(kMarkRadius) + 3;
// The widest texts of the margins: a position and a time of day.
const QString kWidestPosition = QStringLiteral("-88.8888");
const QString kWidestTime = QStringLiteral("88:88:88");
const QString kNoReadings = QStringLiteral("No readings in this time yet");
const QString kUnit = QStringLiteral("Position (micrometer units)");

QString clockText(qint64 wallMs, bool seconds)
{
    return QDateTime::fromMSecsSinceEpoch(wallMs).toString(seconds ? QStringLiteral("HH:mm:ss")
                                                                   : QStringLiteral("HH:mm"));
}

QString positionText(double value, int decimals)
{
    // Positions read with a point, as the micrometer shows them.
    return QString::number(value, 'f', decimals);
}

// The shape that marks a reading of each source, in the legend as in the
// plot.
QPainterPath mark(plot::Source source, QPointF at, double r)
{
    QPainterPath path;
    const double x = at.x(), y = at.y();
    switch (source) {
    case plot::Source::Read:
        path.addEllipse(at, r * 1.2, r * 1.2);
        break;
    case plot::Source::Continuous:
        path.addEllipse(at, r * 0.8, r * 0.8);
        break;
    case plot::Source::GoTo:
        path.addPolygon(QPolygonF{{x, y - r * 1.3}, {x + r * 1.3, y}, {x, y + r * 1.3}, {x - r * 1.3, y}});
        break;
    case plot::Source::Calibration:
        path.addPolygon(QPolygonF{{x, y - r * 1.3}, {x + r * 1.2, y + r}, {x - r * 1.2, y + r}});
        break;
    case plot::Source::Indi:
        path.addRect(QRectF(x - r, y - r, 2 * r, 2 * r));
        break;
    case plot::Source::Alpaca:
        path.addPolygon(QPolygonF{{x, y + r * 1.3}, {x + r * 1.2, y - r}, {x - r * 1.2, y - r}});
        break;
    }
    path.closeSubpath();
    return path;
}

struct Range {
    double low = 0;
    double high = 0;
};

// What is in view: the positions, with the setpoint's yellow band, padded;
// and which sources took them. One pass: it runs over every reading in view
// on every repaint.
struct View {
    Range range;
    QList<plot::Source> sources;
};

View viewFrom(const plot::PositionHistory &history, qsizetype first)
{
    const auto &readings = history.readings();
    double low = INFINITY, high = -INFINITY;
    bool seen[plot::kSourceCount] = {};
    for (qsizetype i = first; i < readings.size(); ++i) {
        const plot::Reading &r = readings.at(i);
        low = std::min(low, r.position);
        high = std::max(high, r.position);
        seen[int(r.source)] = true;
    }
    View view;
    for (int s = 0; s < plot::kSourceCount; ++s) {
        if (seen[s])
            view.sources << plot::Source(s);
    }
    if (const std::optional<plot::Band> band = history.band()) {
        const double halfWidth = std::max(band->green, band->yellow);
        low = std::min(low, band->setpoint - halfWidth);
        high = std::max(high, band->setpoint + halfWidth);
    }
    if (!std::isfinite(low)) {
        view.range = {0, 1};
        return view;
    }
    const double pad = std::max((high - low) * 0.05, 0.0005);
    view.range = {low - pad, high + pad};
    return view;
}

// The places of the plot's parts, from its size and its font.
struct Frame {
    int line = 0; // a line of text
    int pad = 0;
    QRect area;      // the data
    QRect runStrip;  // the motor's runs, under the data
    int legendY = 0; // the top of the line above the data
    int timesY = 0;  // the top of the line of times
};

int runStripHeight(int line)
{
    return std::max(8, line / 2);
}

Frame verticalFrame(const QWidget &widget)
{
    Frame f;
    f.line = widget.fontMetrics().height();
    f.pad = std::max(3, f.line / 4);
    f.legendY = f.pad;
    const int top = f.legendY + f.line + f.pad;
    const int strip = runStripHeight(f.line);
    const int bottom = widget.height() - (f.pad + strip + f.pad + f.line + f.pad);
    f.area = QRect(0, top, widget.width(), std::max(0, bottom - top));
    f.runStrip = QRect(0, f.area.bottom() + 1 + f.pad, 0, strip);
    f.timesY = f.runStrip.bottom() + 1 + f.pad;
    return f;
}

// What the plot paints with, in one place: the painter, the colours, the
// frame and the two scales.
struct Canvas {
    QPainter &p;
    const Colours &c;
    const Frame &f;
    qint64 start = 0;
    qint64 span = 1;
    Range range;

    double xOf(qint64 ms) const { return f.area.left() + double(ms - start) / double(span) * f.area.width(); }
    double yOf(double v) const
    {
        return f.area.bottom() + 1 - (v - range.low) / (range.high - range.low) * f.area.height();
    }
};

void paintBand(const Canvas &k, const plot::Band &band)
{
    const double y = k.yOf(band.setpoint);
    const double pixelsPerUnit = k.f.area.height() / (k.range.high - k.range.low);
    auto strip = [&](double half, double thinnest) {
        const double halfPixels = std::max(half * pixelsPerUnit, thinnest / 2);
        return QRectF(k.f.area.left(), y - halfPixels, k.f.area.width(), 2 * halfPixels).intersected(k.f.area);
    };
    k.p.fillRect(strip(band.yellow, kThinnestYellow), k.c.yellow);
    k.p.fillRect(strip(band.green, kThinnestGreen), k.c.green);
    k.p.setPen(QPen(k.c.setpoint, 1, Qt::DashLine));
    k.p.drawLine(QPointF(k.f.area.left(), y), QPointF(k.f.area.right() + 1, y));
}

void paintValueGrid(const Canvas &k, const plot::ValueTicks &ticks)
{
    for (const double value : ticks.values) {
        const double y = k.yOf(value);
        k.p.setPen(k.c.grid);
        k.p.drawLine(QPointF(k.f.area.left(), y), QPointF(k.f.area.right(), y));
        // A label that would reach into the legend's line is left out.
        const QRectF label(0, y - k.f.line / 2.0, k.f.area.left() - k.f.pad, k.f.line);
        if (label.top() < k.f.legendY + k.f.line)
            continue;
        k.p.setPen(k.c.text);
        k.p.drawText(label, Qt::AlignRight | Qt::AlignVCenter, positionText(value, ticks.decimals));
    }
}

void paintTimeGrid(const Canvas &k, const plot::ClockTicks &ticks, qint64 wallAtStart)
{
    const QFontMetrics metrics = k.p.fontMetrics();
    double lastRight = -INFINITY;
    for (const qint64 wall : ticks.ms) {
        const double x = k.xOf(k.start + (wall - wallAtStart));
        k.p.setPen(k.c.grid);
        k.p.drawLine(QPointF(x, k.f.area.top()), QPointF(x, k.f.area.bottom()));
        const QString text = clockText(wall, ticks.showSeconds);
        const double half = metrics.horizontalAdvance(text) / 2.0;
        if (x - half < std::max(0.0, lastRight + k.f.pad) || x + half > k.p.device()->width())
            continue;
        k.p.setPen(k.c.text);
        k.p.drawText(QRectF(x - half, k.f.timesY, 2 * half, k.f.line), Qt::AlignCenter, text);
        lastRight = x + half;
    }
}

// The motor's runs: a shade across the data and a mark in the strip below,
// each at least a few pixels wide. Tells which directions were in view.
//
// The shades are drawn on one row of pixels, which then fills the data's
// height in one go. Drawn straight, each shade is a fill as tall as the
// data, which Qt's raster engine hands out to its thread pool in slices of
// 64 rows: with the hundreds of short runs in view that pulses while
// focusing leave, the hand-offs cost tens of milliseconds a repaint, far
// more than the drawing. Only the background lies under the shades, so the
// row, drawn on the background with the same fills, gives every column the
// pixels it would have had (at a pixel ratio other than 1, a shade's edge
// may land a device pixel away).
std::pair<bool, bool> paintRuns(const Canvas &k, const plot::PositionHistory &history, qint64 end)
{
    bool forward = false, reverse = false;
    const qreal ratio = k.p.device()->devicePixelRatioF();
    // From the left edge, as far as the shades reach.
    QImage shades(int(std::ceil((k.f.area.right() + 1) * ratio)), 1, QImage::Format_ARGB32_Premultiplied);
    shades.setDevicePixelRatio(ratio);
    shades.fill(k.c.background);
    QPainter shading(&shades);
    const auto &runs = history.runs();
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const plot::MotorRun &run = runs.at(i);
        const qint64 runEnd = run.running() ? end : run.endMs;
        if (runEnd < k.start || run.startMs > end)
            continue;
        const double left = std::max(k.xOf(run.startMs), double(k.f.area.left()));
        const double right = std::min(std::max(k.xOf(runEnd), left + kNarrowestRun), k.f.area.right() + 1.0);
        // Taller than the row, so that the whole row is covered at any
        // pixel ratio.
        shading.fillRect(QRectF(left, -1, right - left, 3), k.c.runShade);
        k.p.fillRect(QRectF(left, k.f.runStrip.top(), right - left, k.f.runStrip.height()),
                     run.forward ? k.c.forwardRun : k.c.reverseRun);
        (run.forward ? forward : reverse) = true;
    }
    shading.end();
    if (forward || reverse)
        k.p.drawImage(QRectF(0, k.f.area.top(), shades.width() / ratio, k.f.area.height()), shades);
    return {forward, reverse};
}

// The readings as lines, one per stretch without a gap and per source,
// folded to one column per pixel so that a night of readings costs no more
// than the plot's width; a stretch of one reading is a dot.
void paintLines(const Canvas &k, const plot::Ring<plot::Reading> &readings, qsizetype from)
{
    QPolygonF line;
    int points = 0;
    plot::Source source = plot::Source::Read;
    int column = 0;
    double low = 0, high = 0, last = 0;
    auto flushColumn = [&] {
        line << QPointF(column, k.yOf(low)) << QPointF(column, k.yOf(high)) << QPointF(column, k.yOf(last));
    };
    auto draw = [&] {
        const QColor colour = k.c.source[int(source)];
        if (points == 1) {
            k.p.setPen(Qt::NoPen);
            k.p.setBrush(colour);
            k.p.drawEllipse(line.last(), 2, 2);
            k.p.setBrush(Qt::NoBrush);
        } else if (points > 1) {
            k.p.setPen(QPen(colour, 1.5));
            k.p.drawPolyline(line);
        }
    };
    // xOf() without its division per reading.
    const double left = k.f.area.left(), pixelsPerMs = k.f.area.width() / double(k.span);
    for (qsizetype i = from; i < readings.size(); ++i) {
        const plot::Reading &r = readings.at(i);
        const int x = int(std::lround(left + double(r.ms - k.start) * pixelsPerMs));
        const bool fresh = i == from || r.afterGap;
        if (fresh || r.source != source || x != column) {
            if (i != from)
                flushColumn();
            if (fresh || r.source != source) {
                draw();
                // A change of source carries on from where the line was.
                const QPointF carried = line.isEmpty() ? QPointF() : line.last();
                line.clear();
                points = 0;
                if (!fresh) {
                    line << carried;
                    ++points;
                }
                source = r.source;
            }
            column = x;
            low = high = r.position;
        }
        low = std::min(low, r.position);
        high = std::max(high, r.position);
        last = r.position;
        ++points;
    }
    if (from < readings.size()) {
        flushColumn();
        draw();
    }
}

void paintMarks(const Canvas &k, const plot::Ring<plot::Reading> &readings, qsizetype from)
{
    k.p.setPen(Qt::NoPen);
    for (qsizetype i = from; i < readings.size(); ++i) {
        const plot::Reading &r = readings.at(i);
        k.p.setBrush(k.c.source[int(r.source)]);
        k.p.drawPath(mark(r.source, QPointF(k.xOf(r.ms), k.yOf(r.position)), kMarkRadius));
    }
    k.p.setBrush(Qt::NoBrush);
}

// The last reading: ringed in the data, its value and time in the right
// margin at its height (no leader: it would read as a minus sign).
void paintLastReading(const Canvas &k, const plot::Reading &r, qint64 wallMs)
{
    const QPointF at(k.xOf(r.ms), k.yOf(r.position));
    k.p.setPen(QPen(k.c.text, 1.2));
    k.p.drawEllipse(at, kRingRadius, kRingRadius);
    // Two lines, beside the reading as far as the data's height allows.
    const double highest = k.f.area.top();
    const double top =
        std::clamp(at.y() - k.f.line, highest, std::max(highest, k.f.area.bottom() + 1.0 - 2 * k.f.line));
    const int left = k.f.area.right() + 1 + kRingRadius + k.f.pad;
    const QRectF box(left, top, k.p.device()->width() - left, k.f.line);
    k.p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, positionText(r.position, 4));
    k.p.drawText(box.translated(0, k.f.line), Qt::AlignLeft | Qt::AlignVCenter, clockText(wallMs, true));
}

// Above the data: the unit, then the legend of what is in view (or that
// nothing is), as far as the width goes.
void paintLegend(const Canvas &k, const QList<plot::Source> &sources, std::pair<bool, bool> runs, bool empty)
{
    const QFontMetrics metrics = k.p.fontMetrics();
    const int y = k.f.legendY;
    const int swatch = k.f.line;
    int x = k.f.pad;
    auto fits = [&](int width) { return x + width <= k.p.device()->width() - k.f.pad; };
    auto text = [&](const QString &t) {
        k.p.setPen(k.c.text);
        k.p.drawText(QRect(x, y, metrics.horizontalAdvance(t) + 1, k.f.line), Qt::AlignLeft | Qt::AlignVCenter, t);
        x += metrics.horizontalAdvance(t) + k.f.line;
    };
    text(kUnit);
    if (empty && fits(metrics.horizontalAdvance(kNoReadings)))
        text(kNoReadings);
    for (const plot::Source s : sources) {
        const QString name = QString::fromLatin1(plot::sourceName(s));
        if (!fits(swatch + k.f.pad + metrics.horizontalAdvance(name)))
            return;
        const QPointF centre(x + swatch / 2.0, y + k.f.line / 2.0);
        k.p.setPen(QPen(k.c.source[int(s)], 1.5));
        k.p.drawLine(QPointF(x, centre.y()), QPointF(x + swatch, centre.y()));
        k.p.setPen(Qt::NoPen);
        k.p.setBrush(k.c.source[int(s)]);
        k.p.drawPath(mark(s, centre, kMarkRadius));
        k.p.setBrush(Qt::NoBrush);
        x += swatch + k.f.pad;
        text(name);
    }
    const struct {
        bool shown;
        const char *name;
        QColor colour;
    } runEntries[] = {{runs.first, "Motor forward", k.c.forwardRun}, {runs.second, "Motor reverse", k.c.reverseRun}};
    for (const auto &entry : runEntries) {
        const QString name = QString::fromLatin1(entry.name);
        if (!entry.shown)
            continue;
        if (!fits(swatch + k.f.pad + metrics.horizontalAdvance(name)))
            return;
        k.p.fillRect(QRectF(x, y + (k.f.line - runStripHeight(k.f.line)) / 2.0, swatch, runStripHeight(k.f.line)),
                     entry.colour);
        x += swatch + k.f.pad;
        text(name);
    }
}

} // namespace

PositionPlot::PositionPlot(const plot::PositionHistory &history, std::function<qint64()> now, QWidget *parent)
    : QWidget(parent), history_(history), now_(std::move(now))
{
    setObjectName(QStringLiteral("plotPosition"));
    setAccessibleName(QStringLiteral("Position plot"));
    // It paints every pixel of its own: a repaint for a new reading leaves
    // the tab and the window behind it alone.
    setAttribute(Qt::WA_OpaquePaintEvent);
    repaintLater_.setSingleShot(true);
    connect(&repaintLater_, &QTimer::timeout, this, [this] { update(); });
    // Grey edges only: coloured subpixel edges would put green and blue
    // into the night's text.
    QFont plain = font();
    plain.setStyleStrategy(QFont::NoSubpixelAntialias);
    setFont(plain);
}

void PositionPlot::historyChanged()
{
    // Hidden (another tab, or minimised): nothing to do until shown.
    if (!isVisible() || repaintLater_.isActive())
        return;
    const qint64 pixelMs = std::min<qint64>(1000, spanMs_ / std::max(1, width()));
    const qint64 wait = sincePaint_.isValid() ? pixelMs - sincePaint_.elapsed() : 0;
    if (wait <= 0)
        update();
    else
        repaintLater_.start(int(wait));
}

void PositionPlot::setNight(bool night)
{
    night_ = night;
    update();
}

void PositionPlot::setSpanMs(qint64 ms)
{
    spanMs_ = ms;
    update();
}

QColor PositionPlot::sourceColour(plot::Source source, bool night)
{
    return (night ? nightColours() : dayColours()).source[int(source)];
}

int PositionPlot::usableHeight() const
{
    // The texts above and below, and room for six position labels.
    const int line = fontMetrics().height();
    return 15 * line + runStripHeight(line);
}

void PositionPlot::paintEvent(QPaintEvent *)
{
    const Colours c = night_ ? nightColours() : dayColours();
    sincePaint_.start();
    QPainter p(this);
    p.fillRect(rect(), c.background);
    Frame f = verticalFrame(*this);
    const QFontMetrics metrics = p.fontMetrics();
    const int rightMargin = std::max(metrics.horizontalAdvance(kWidestPosition), metrics.horizontalAdvance(kWidestTime))
                            + kRingRadius + 2 * f.pad;
    // The positions in view decide the labels' width, and that the left edge.
    const qint64 end = now_();
    const qint64 start = end - spanMs_;
    const auto &readings = history_.readings();
    const qsizetype first = history_.firstReadingFrom(start);
    const View view = viewFrom(history_, first);
    const Range &range = view.range;
    const plot::ValueTicks values =
        plot::valueTicks(range.low, range.high, std::max(2, f.area.height() / (2 * f.line)));
    int labelWidth = metrics.horizontalAdvance(QStringLiteral("0"));
    for (const double v : values.values)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(positionText(v, values.decimals)));
    f.area.setLeft(labelWidth + 2 * f.pad);
    f.area.setRight(width() - rightMargin - 1);
    f.runStrip.setLeft(f.area.left());
    f.runStrip.setRight(f.area.right());
    axes_ = {range.low, range.high, values, {}, f.area};
    if (f.area.width() < 10 || f.area.height() < 10)
        return;

    Canvas k{p, c, f, start, spanMs_, range};
    const qint64 wallStart = history_.wallClockMs(start);
    const int timeLabel = metrics.horizontalAdvance(kWidestTime) + 2 * f.line;
    const int utcOffset = QDateTime::fromMSecsSinceEpoch(wallStart).offsetFromUtc();
    axes_.times = plot::clockTicks(wallStart, wallStart + spanMs_, std::max(2, f.area.width() / timeLabel), utcOffset);

    const std::pair<bool, bool> runs = paintRuns(k, history_, end);
    paintValueGrid(k, values);
    paintTimeGrid(k, axes_.times, wallStart);
    if (const std::optional<plot::Band> band = history_.band())
        paintBand(k, *band);

    const qsizetype count = readings.size() - first;
    // A line that enters from the left starts at the reading before.
    const bool entering = first > 0 && first < readings.size() && !readings.at(first).afterGap;
    p.setClipRect(f.area);
    p.setRenderHint(QPainter::Antialiasing, count <= kMostMarks);
    paintLines(k, readings, entering ? first - 1 : first);
    if (count <= kMostMarks)
        paintMarks(k, readings, first);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipping(false);
    p.setPen(c.frame);
    p.drawRect(f.area.adjusted(0, 0, -1, -1));
    if (count > 0) {
        const plot::Reading &lastReading = readings.at(readings.size() - 1);
        paintLastReading(k, lastReading, history_.wallClockMs(lastReading.ms));
    }
    paintLegend(k, view.sources, runs, count == 0);
}

namespace {
// Its children are placed by hand, as on the window's other tabs: a layout
// would give the page a minimum size, and the tabs with it, which would
// change the window's designed geometry.
class PlotPage : public QWidget {
public:
    PlotPage(PositionPlot *plot, QWidget *parent) : QWidget(parent), plot_(plot)
    {
        setObjectName(QStringLiteral("plotTab"));
        span_ = new QComboBox(this);
        span_->setObjectName(QStringLiteral("cboPlotSpan"));
        span_->setAccessibleName(QStringLiteral("Plot span"));
        const struct {
            const char *text;
            qint64 ms;
        } spans[] = {
            {"2 minutes", 2 * 60000}, {"10 minutes", 10 * 60000}, {"1 hour", 3600000}, {"6 hours", 6 * 3600000}};
        for (const auto &s : spans)
            span_->addItem(QString::fromLatin1(s.text), s.ms);
        span_->setCurrentIndex(1);
        QObject::connect(span_, &QComboBox::currentIndexChanged, plot,
                         [plot, this](int index) { plot->setSpanMs(span_->itemData(index).toLongLong()); });
        label_ = new QLabel(QStringLiteral("Show the last"), this);
        label_->setBuddy(span_);
        plot->setParent(this);
        if (auto *tabs = qobject_cast<QTabWidget *>(parent)) {
            // The page may sit in a wrapper of the window's (the tab's own
            // bottom row): the tab in front is this page or holds it.
            QObject::connect(tabs, &QTabWidget::currentChanged, this, [this, tabs] {
                const QWidget *front = tabs->currentWidget();
                if (front && (front == this || front->isAncestorOf(this)))
                    growWindow();
                else
                    shrinkWindow();
            });
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        const int margin = 6;
        const QSize labelSize = label_->sizeHint();
        const QSize spanSize = span_->sizeHint();
        const int row = std::max(labelSize.height(), spanSize.height());
        label_->setGeometry(margin, margin, labelSize.width(), row);
        span_->setGeometry(margin * 2 + labelSize.width(), margin, spanSize.width(), row);
        const int top = margin * 2 + row;
        plot_->setGeometry(0, top, width(), std::max(0, height() - top));
        QWidget::resizeEvent(event);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window's size is stored as it closes: its own, not the grown.
        if (watched == window() && event->type() == QEvent::Close)
            shrinkWindow();
        return false;
    }

private:
    // A window that is a low strip (as the main window is designed) would
    // show the plot a few pixels high: it grows by what the plot lacks,
    // moving up where it would leave the screen.
    void growWindow()
    {
        QWidget *w = window();
        const int lacking = plot_->usableHeight() - plot_->height();
        if (w == this || grown_ || lacking <= 0 || w->isMaximized() || w->isFullScreen())
            return;
        const QRect before = w->geometry();
        QRect after = before.adjusted(0, 0, 0, lacking);
        if (const QScreen *screen = w->screen()) {
            const QRect room = screen->availableGeometry();
            const int frame = w->frameGeometry().height() - before.height();
            if (after.bottom() > room.bottom())
                after.moveBottom(room.bottom());
            if (after.top() - frame < room.top())
                after.moveTop(std::min(before.top(), room.top() + frame));
        }
        w->setGeometry(after);
        grownHeight_ = w->height();
        grownBy_ = grownHeight_ - before.height();
        movedUpBy_ = before.top() - w->geometry().top();
        grown_ = true;
        w->installEventFilter(this);
    }

    // Back to the size from before, unless the user has sized the window
    // since.
    void shrinkWindow()
    {
        if (!grown_)
            return;
        grown_ = false;
        QWidget *w = window();
        w->removeEventFilter(this);
        if (w->isMaximized() || w->isFullScreen())
            return;
        const QRect now = w->geometry();
        if (now.height() != grownHeight_ || grownBy_ <= 0)
            return;
        w->setGeometry(now.left(), now.top() + movedUpBy_, now.width(), now.height() - grownBy_);
    }

    PositionPlot *plot_;
    QLabel *label_ = nullptr;
    QComboBox *span_ = nullptr;
    bool grown_ = false;
    int grownHeight_ = 0;
    int grownBy_ = 0;
    int movedUpBy_ = 0;
};
} // namespace

QWidget *createPlotPage(PositionPlot *plot, QWidget *parent)
{
    return new PlotPage(plot, parent);
}
