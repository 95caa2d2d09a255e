#include "window/plot/PositionPlot.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Every colour the plot paints, per scheme. At night only reds: red, green
// and blue of every pixel but the red are 0, also where colours blend.
struct Colours {
    QColor background, frame, text, grid, reading, setpoint, green, yellow, forwardRun, reverseRun;
    QColor source[4]; // by plot::Source
};

Colours dayColours()
{
    return {Qt::white,
            QColor(96, 96, 96),
            Qt::black,
            QColor(224, 224, 224),
            QColor(0, 64, 192),
            QColor(0, 128, 0),
            QColor(0, 255, 0, 70),
            QColor(255, 255, 0, 90),
            QColor(64, 64, 64),
            QColor(160, 160, 160),
            {QColor(0, 0, 0), QColor(0, 64, 192), QColor(224, 112, 0), QColor(160, 0, 160)}};
}

Colours nightColours()
{
    auto red = [](int r, int alpha = 255) { return QColor(r, 0, 0, alpha); };
    return {red(0),
            red(0x60),
            red(0xc8),
            red(0x24),
            red(0xff),
            red(0xc8),
            red(0xff, 80),
            red(0xff, 36),
            red(0xa0),
            red(0x50),
            {red(0xff), red(0xff), red(0xa0), red(0x70)}};
}

const int kLeftMargin = 64;
const int kBottomMargin = 34;
const int kTopMargin = 8;
const int kRightMargin = 12;
const int kRunStrip = 8;
// Up to this many readings in view, each gets a dot of its source's colour.
const int kMostDots = 400;

struct Range {
    double low = 0;
    double high = 0;
};

// The positions in view, the setpoint's yellow band with them, padded.
Range valueRange(const plot::PositionHistory &history, qsizetype first)
{
    const auto &readings = history.readings();
    double low = INFINITY, high = -INFINITY;
    for (qsizetype i = first; i < readings.size(); ++i) {
        if (!readings.at(i).read)
            continue;
        low = std::min(low, readings.at(i).position);
        high = std::max(high, readings.at(i).position);
    }
    if (const std::optional<plot::Band> band = history.band()) {
        const double halfWidth = std::max(band->green, band->yellow);
        low = std::min(low, band->setpoint - halfWidth);
        high = std::max(high, band->setpoint + halfWidth);
    }
    if (!std::isfinite(low))
        return {0, 1};
    const double pad = std::max((high - low) * 0.05, 0.0005);
    return {low - pad, high + pad};
}
} // namespace

PositionPlot::PositionPlot(const plot::PositionHistory &history, std::function<qint64()> now, QWidget *parent)
    : QWidget(parent), history_(history), now_(std::move(now))
{
    setObjectName(QStringLiteral("plotPosition"));
    setAccessibleName(QStringLiteral("Position plot"));
    // Grey edges only: coloured subpixel edges would put green and blue
    // into the night's text.
    QFont plain = font();
    plain.setStyleStrategy(QFont::NoSubpixelAntialias);
    setFont(plain);
}

void PositionPlot::historyChanged()
{
    // Hidden (another tab, or minimised): nothing to do until shown.
    if (isVisible())
        update();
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

void PositionPlot::paintEvent(QPaintEvent *)
{
    const Colours c = night_ ? nightColours() : dayColours();
    QPainter p(this);
    p.fillRect(rect(), c.background);
    const QRect area(kLeftMargin, kTopMargin, width() - kLeftMargin - kRightMargin,
                     height() - kTopMargin - kBottomMargin);
    if (area.width() < 10 || area.height() < 10)
        return;
    const qint64 end = now_();
    const qint64 start = end - spanMs_;
    const qsizetype first = history_.firstReadingFrom(start);
    const Range range = valueRange(history_, first);
    auto xOf = [&](qint64 ms) { return area.left() + double(ms - start) / double(spanMs_) * area.width(); };
    auto yOf = [&](double v) { return area.bottom() - (v - range.low) / (range.high - range.low) * area.height(); };

    // The setpoint within its bands.
    if (const std::optional<plot::Band> band = history_.band()) {
        auto bandRect = [&](double half) {
            return QRectF(QPointF(area.left(), yOf(band->setpoint + half)),
                          QPointF(area.right(), yOf(band->setpoint - half)));
        };
        p.fillRect(bandRect(band->yellow).intersected(area), c.yellow);
        p.fillRect(bandRect(band->green).intersected(area), c.green);
        p.setPen(QPen(c.setpoint, 1, Qt::DashLine));
        p.drawLine(QPointF(area.left(), yOf(band->setpoint)), QPointF(area.right(), yOf(band->setpoint)));
    }

    // Grid and labels: five positions, the time back to the span's start.
    p.setPen(c.grid);
    const QFontMetrics metrics = p.fontMetrics();
    for (int i = 0; i <= 4; ++i) {
        const double value = range.low + (range.high - range.low) * i / 4;
        const double y = yOf(value);
        p.setPen(c.grid);
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(c.text);
        p.drawText(QRectF(0, y - metrics.height() / 2.0, kLeftMargin - 6, metrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(value, 'f', 4));
    }
    const double minutes = double(spanMs_) / 60000.0;
    for (int i = 0; i <= 4; ++i) {
        const double x = area.left() + area.width() * i / 4.0;
        const double back = minutes * (4 - i) / 4;
        const QString label = i == 4 ? QStringLiteral("now") : QStringLiteral("-%1 min").arg(back, 0, 'g', 3);
        p.setPen(c.text);
        p.drawText(QRectF(x - 40, area.bottom() + kRunStrip + 4, 80, metrics.height()), Qt::AlignHCenter, label);
    }

    // The motor's runs along the bottom.
    const auto &runs = history_.runs();
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const plot::MotorRun &run = runs.at(i);
        const qint64 runEnd = run.endMs < 0 ? end : run.endMs;
        if (runEnd < start)
            continue;
        const double left = std::max(xOf(run.startMs), double(area.left()));
        const double right = std::max(xOf(runEnd), left + 1.0);
        p.fillRect(QRectF(left, area.bottom() + 2, right - left, kRunStrip - 2),
                   run.forward ? c.forwardRun : c.reverseRun);
    }

    // The readings: a line through them, folded to one column per pixel, so
    // that a night of readings costs no more than the plot's width.
    const auto &readings = history_.readings();
    const qsizetype count = readings.size() - first;
    p.setClipRect(area);
    p.setRenderHint(QPainter::Antialiasing, count <= kMostDots);
    QPolygonF line;
    p.setPen(QPen(c.reading, 1.5));
    int column = -1;
    double low = 0, high = 0, last = 0;
    auto flush = [&] {
        if (column < 0)
            return;
        line << QPointF(column, yOf(low)) << QPointF(column, yOf(high)) << QPointF(column, yOf(last));
    };
    for (qsizetype i = first; i < readings.size(); ++i) {
        const plot::Reading &r = readings.at(i);
        if (!r.read) {
            flush();
            p.drawPolyline(line);
            line.clear();
            column = -1;
            continue;
        }
        const int x = int(std::lround(xOf(r.ms)));
        if (x != column) {
            flush();
            column = x;
            low = high = r.position;
        }
        low = std::min(low, r.position);
        high = std::max(high, r.position);
        last = r.position;
    }
    flush();
    p.drawPolyline(line);
    if (count <= kMostDots) {
        p.setPen(Qt::NoPen);
        for (qsizetype i = first; i < readings.size(); ++i) {
            const plot::Reading &r = readings.at(i);
            if (!r.read)
                continue;
            p.setBrush(c.source[int(r.source)]);
            p.drawEllipse(QPointF(xOf(r.ms), yOf(r.position)), 2.5, 2.5);
        }
    }
    p.setClipping(false);
    p.setPen(c.frame);
    p.setBrush(Qt::NoBrush);
    p.drawRect(area);
    if (count == 0) {
        p.setPen(c.text);
        p.drawText(area, Qt::AlignCenter, QStringLiteral("No readings in this time yet"));
    }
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

private:
    PositionPlot *plot_;
    QLabel *label_ = nullptr;
    QComboBox *span_ = nullptr;
};
} // namespace

QWidget *createPlotPage(PositionPlot *plot, QWidget *parent)
{
    return new PlotPage(plot, parent);
}
