// The position plot in the window, on the simulated focuser: readings of
// every source land in it in the order they were shown, the motor's runs
// are marked, a hidden plot is not painted, at night it is red only, and
// the window grows to show it. And the painting itself, from made-up
// histories: no line across a gap, ticks on round values and clock times,
// a setpoint band that shows at any span, runs that show however short,
// the last reading labelled, a legend of the sources in view, and no text
// over the data.
#include "support/SimulatorLibrary.h"
#include "support/TrueModel.h"
#include "support/WindowFixture.h"
#include "window/app/Layout.h"
#include "window/app/Twips.h"
#include "window/form/CheckValue.h"
#include "window/plot/PositionPlot.h"

#include <QComboBox>
#include <QDateTime>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cmath>

namespace {
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// A plot of made-up readings, on a clock that stands still: `now` ms after
// 22:00 local time, looking back `span` ms.
struct MadeUpPlot {
    explicit MadeUpPlot(qint64 nowMs, qint64 spanMs = 60000) : now(nowMs)
    {
        history.setWallClockAtZero(QDateTime(QDate(2026, 12, 17), QTime(22, 0)).toMSecsSinceEpoch());
        plot.setSpanMs(spanMs);
        plot.resize(1000, plot.usableHeight());
    }
    QImage paint()
    {
        image = plot.grab().toImage();
        area = plot.axes().area;
        return image;
    }
    int xOf(qint64 ms) const
    {
        const qint64 start = now - plot.spanMs();
        return area.left() + int(double(ms - start) / double(plot.spanMs()) * area.width());
    }
    int yOf(double value) const
    {
        const auto &a = plot.axes();
        return area.bottom() + 1 - int((value - a.low) / (a.high - a.low) * area.height());
    }
    // Pixels within `region` for which `test` holds.
    template <typename Test> int count(const QRect &region, Test test) const
    {
        int n = 0;
        const QRect r = region.intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x)
                n += test(image.pixelColor(x, y));
        }
        return n;
    }

    plot::PositionHistory history;
    qint64 now;
    PositionPlot plot{history, [this] { return now; }};
    QImage image;
    QRect area;
};

bool isLineBlue(const QColor &c)
{
    // The continuous readings' blue, or most of it.
    return c.blue() > 150 && c.red() < 140 && c.blue() - c.red() > 60;
}

bool isDark(const QColor &c)
{
    // The day's text: black, or near it at the edges of letters.
    return c.red() < 100 && c.green() < 100 && c.blue() < 100;
}

QList<plot::Source> sourcesInOrder(const plot::PositionHistory &h)
{
    QList<plot::Source> sources;
    for (qsizetype i = 0; i < h.readings().size(); ++i) {
        if (sources.isEmpty() || sources.last() != h.readings().at(i).source)
            sources << h.readings().at(i).source;
    }
    return sources;
}
} // namespace

class PositionPlotTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(sim_.isLoaded(), qPrintable(sim_.errorString())); }
    void init();
    void cleanup()
    {
        fixture_.reset();
        binding_.reset();
    }
    void readingsOfEverySourceLandInOrder();
    void aHiddenPlotIsNotPainted();
    void aReadingRepaintsThePlotAlone();
    void atNightThePlotIsRedOnly();
    void thePlotTabGrowsTheWindowAndGivesItBack();

    void noLineAcrossAGap_data();
    void noLineAcrossAGap();
    void ticksOnRoundValuesAndClockTimes();
    void theSetpointBandShowsAtAnySpan_data();
    void theSetpointBandShowsAtAnySpan();
    void aShortRunShowsAtTheLongestSpan();
    void theLastReadingIsLabelledBesideTheData();
    void theLegendNamesTheSourcesInView_data();
    void theLegendNamesTheSourcesInView();
    void noTextOverTheData();

private:
    WindowFixture &f() { return *fixture_; }
    OrvaneFocus &w() { return fixture_->window(); }
    // The Plot tab, found by its title: other tabs may follow it.
    int plotTab()
    {
        QTabWidget *tabs = f().ui().tabNelvar;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QLatin1String("Plot"))
                return i;
        return -1;
    }

    SimulatorLibrary sim_;
    std::unique_ptr<ZelcorBinding> binding_;
    std::unique_ptr<WindowFixture> fixture_;
};

void PositionPlotTest::init()
{
    sim_.configure({});
    sim_.SetPosition(5.0);
    binding_ = std::make_unique<ZelcorBinding>(qEnvironmentVariable("NELVARIS_SIMULATOR"));
    fixture_ = std::make_unique<WindowFixture>();
    fixture_->preset(QStringLiteral("Setpoint1"), QStringLiteral("5.0500"));
    fixture_->open(*binding_);
    fixture_->ui().sldSpeed->setValue(200);
}

void PositionPlotTest::readingsOfEverySourceLandInOrder()
{
    using plot::Source;
    f().ui().cmdReadFocus->click();
    w().readout().tmrRead_Timer();
    w().readout().tmrRead_Timer();
    f().ui().cmdCalibrate->click(); // hidden, but it answers a click from code
    f().ui().cmdGotoSP->click();

    const QStringList messages = f().messageTexts();
    QCOMPARE(messages.size(), 2); // the calibration's report, then "Done"
    QCOMPARE(messages.last(), QStringLiteral("Done"));
    const plot::PositionHistory &h = w().history();
    // In order of time; each source where it was shown. The calibration
    // ends on a fresh reading, as does the go-to (both GoTo's own sample).
    const QList<Source> order = sourcesInOrder(h);
    QVERIFY(order.size() >= 4);
    QCOMPARE(order.mid(0, 3), (QList<Source>{Source::Read, Source::Continuous, Source::Calibration}));
    QCOMPARE(order.last(), Source::GoTo);
    for (qsizetype i = 1; i < h.readings().size(); ++i)
        QVERIFY(h.readings().at(i).ms >= h.readings().at(i - 1).ms);
    QVERIFY(std::fabs(h.readings().at(h.readings().size() - 1).position - sim_.Position()) <= 0.00015);
    // The band of the selected setpoint, and the motor's runs, all ended.
    QVERIFY(h.band());
    QCOMPARE(float(h.band()->setpoint), 5.05f);
    QTRY_VERIFY(h.runs().size() >= 12);
    for (qsizetype i = 0; i < h.runs().size(); ++i)
        QVERIFY(h.runs().at(i).endMs >= h.runs().at(i).startMs);
}

void PositionPlotTest::aHiddenPlotIsNotPainted()
{
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    PaintCounter counter;
    w().plot().installEventFilter(&counter);
    for (int i = 0; i < 20; ++i) {
        w().readout().tmrRead_Timer();
        QCoreApplication::processEvents();
    }
    QCOMPARE(counter.paints, 0);
    QCOMPARE(w().history().readings().size(), 20);

    f().ui().tabNelvar->setCurrentIndex(plotTab());
    QTRY_VERIFY(counter.paints > 0);
    const int shown = counter.paints;
    w().readout().tmrRead_Timer();
    QTRY_VERIFY(counter.paints > shown);
}

void PositionPlotTest::aReadingRepaintsThePlotAlone()
{
    w().show();
    f().ui().tabNelvar->setCurrentIndex(plotTab());
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    QTest::qWait(50); // the exposure's own paints
    PaintCounter plot;
    w().plot().installEventFilter(&plot);
    // Every widget between the plot and the window: the Plot tab's parts,
    // the tab control and its stack.
    std::vector<std::unique_ptr<PaintCounter>> behind;
    for (QWidget *parent = w().plot().parentWidget(); parent != &w(); parent = parent->parentWidget()) {
        behind.push_back(std::make_unique<PaintCounter>());
        parent->installEventFilter(behind.back().get());
    }
    QVERIFY(behind.size() >= 3);
    for (int i = 0; i < 2; ++i) {
        w().readout().tmrRead_Timer();
        const int before = plot.paints;
        QTRY_VERIFY(plot.paints > before);
    }
    for (const auto &counter : behind)
        QCOMPARE(counter->paints, 0);
}

void PositionPlotTest::atNightThePlotIsRedOnly()
{
    f().ui().cmdReadFocus->click();
    for (int i = 0; i < 5; ++i)
        w().readout().tmrRead_Timer();
    f().ui().cmdMotorForwardPulse->click();
    QTRY_VERIFY(w().history().runs().size() == 1 && w().history().runs().at(0).endMs >= 0);
    w().readout().tmrRead_Timer();
    w().show();
    f().ui().tabNelvar->setCurrentIndex(plotTab());
    QVERIFY(QTest::qWaitForWindowExposed(&w()));

    auto countNotRed = [this] {
        const QImage image = w().plot().grab().toImage();
        int notRed = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                notRed += c.green() != 0 || c.blue() != 0;
            }
        }
        return notRed;
    };
    // By day the plot has colours; at night none but red.
    QVERIFY(countNotRed() > 0);
    QVERIFY(setCheckValue(f().ui().chkNightVision, 1));
    QVERIFY(w().plot().night());
    QCOMPARE(countNotRed(), 0);
    QVERIFY(setCheckValue(f().ui().chkNightVision, 0));
    QVERIFY(countNotRed() > 0);
}

void PositionPlotTest::thePlotTabGrowsTheWindowAndGivesItBack()
{
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    const QRect first = w().geometry();
    QTabWidget *tabs = f().ui().tabNelvar;
    tabs->setCurrentIndex(plotTab());
    QTRY_VERIFY(w().plot().height() >= w().plot().usableHeight());
    QVERIFY(w().height() > first.height());
    // Another tab: the window's own size again.
    tabs->setCurrentIndex(0);
    QTRY_COMPARE(w().geometry(), first);
    // Closed with the plot in front: the size stored is the window's own.
    tabs->setCurrentIndex(plotTab());
    QTRY_VERIFY(w().height() > first.height());
    f().close();
    const double outerTwips = pixelsToTwips(first.height(), &w()) + kFrameHeightTwips;
    QVERIFY2(std::fabs(f().stored(QStringLiteral("Height")).toDouble() - outerTwips) <= 1,
             qPrintable(f().stored(QStringLiteral("Height"))));
}

void PositionPlotTest::noLineAcrossAGap_data()
{
    QTest::addColumn<qint64>("lastBefore");
    QTest::addColumn<qint64>("firstAfter");
    QTest::addColumn<bool>("failed");
    // Readings every second, then a jump of 0.1 across the gap.
    QTest::newRow("an 8 s run without readings") << qint64(25000) << qint64(35000) << false;
    QTest::newRow("a failed reading") << qint64(29000) << qint64(31000) << true;
}

void PositionPlotTest::noLineAcrossAGap()
{
    QFETCH(qint64, lastBefore);
    QFETCH(qint64, firstAfter);
    QFETCH(bool, failed);
    MadeUpPlot m(60000);
    for (qint64 ms = 5000; ms <= lastBefore; ms += 1000)
        m.history.add(ms, 5.0, plot::Source::Continuous);
    m.history.motorStarted(lastBefore + 500, true);
    m.history.motorStopped(firstAfter - 500);
    if (failed)
        m.history.readingFailed((lastBefore + firstAfter) / 2);
    for (qint64 ms = firstAfter; ms <= 55000; ms += 1000)
        m.history.add(ms, 5.1, plot::Source::Continuous);
    m.paint();
    const auto columns = [&](int left, int right) {
        return QRect(QPoint(left, m.area.top() + 1), QPoint(right, m.area.bottom() - 1));
    };
    // The line is there on either side, and nothing of it between.
    QVERIFY(m.count(columns(m.xOf(10000), m.xOf(15000)), isLineBlue) > 0);
    QVERIFY(m.count(columns(m.xOf(45000), m.xOf(50000)), isLineBlue) > 0);
    QCOMPARE(m.count(columns(m.xOf(lastBefore) + 6, m.xOf(firstAfter) - 6), isLineBlue), 0);
}

void PositionPlotTest::ticksOnRoundValuesAndClockTimes()
{
    // An evening's drift over ten minutes.
    MadeUpPlot m(10 * 60000 + 7000, 10 * 60000);
    for (qint64 ms = 7000; ms <= m.now; ms += 1000)
        m.history.add(ms, 2.5431 + 1.3942 * double(ms - 7000) / 600000.0, plot::Source::Continuous);
    m.paint();
    const PositionPlot::Axes &a = m.plot.axes();
    QVERIFY2(a.values.values.size() >= 4, qPrintable(QString::number(a.values.values.size())));
    const double mantissa = a.values.step / std::pow(10.0, std::floor(std::log10(a.values.step) + 1e-9));
    QVERIFY2(QList<double>({1, 2, 5}).contains(std::round(mantissa * 1e6) / 1e6),
             qPrintable(QString::number(mantissa)));
    for (const double v : a.values.values) {
        QVERIFY(v >= a.low && v <= a.high);
        QVERIFY(std::fabs(v / a.values.step - std::round(v / a.values.step)) < 1e-6);
    }
    // Times of day from 22:00:07 to 22:10:07, on whole minutes of the clock.
    QVERIFY(a.times.ms.size() >= 3);
    QVERIFY(a.times.stepMs % 60000 == 0);
    for (const qint64 wall : a.times.ms) {
        const QTime t = QDateTime::fromMSecsSinceEpoch(wall).time();
        QCOMPARE(t.second(), 0);
        QCOMPARE(t.msec(), 0);
        QCOMPARE(t.hour(), 22);
        QVERIFY(t.minute() >= 1 && t.minute() <= 10);
    }
}

void PositionPlotTest::theSetpointBandShowsAtAnySpan_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::newRow("the whole travel") << 0.5 << 12.0;
    QTest::newRow("an evening's drift") << 4.6 << 5.4;
    QTest::newRow("close by") << 4.998 << 5.002;
}

void PositionPlotTest::theSetpointBandShowsAtAnySpan()
{
    QFETCH(double, low);
    QFETCH(double, high);
    MadeUpPlot m(60000);
    m.history.add(2000, low, plot::Source::Read);
    m.history.add(4000, high, plot::Source::Read);
    // The usual tolerances around 5.0.
    m.history.setBand(plot::Band{5.0, 0.0003, 0.01});
    m.paint();
    // Far from the readings: a column through the band only.
    const int x = m.area.left() + m.area.width() * 8 / 10;
    const QRect column(QPoint(x, m.area.top() + 1), QPoint(x, m.area.bottom() - 1));
    const int green =
        m.count(column, [](const QColor &c) { return c.green() - c.red() > 40 && c.green() - c.blue() > 40; });
    const int yellow =
        m.count(column, [](const QColor &c) { return c.red() > 200 && c.green() > 200 && c.blue() < 200; });
    QVERIFY2(green >= 5, qPrintable(QString::number(green)));
    QVERIFY2(yellow >= 4, qPrintable(QString::number(yellow)));
    // Around the setpoint's height.
    const int y = m.yOf(5.0);
    QVERIFY(m.count(QRect(x, y - 2, 1, 5), [](const QColor &c) { return c.green() - c.red() > 40; }) > 0);
}

void PositionPlotTest::aShortRunShowsAtTheLongestSpan()
{
    // A 50 ms pulse an hour ago, seen over six hours.
    const qint64 sixHours = 6LL * 3600000;
    MadeUpPlot m(sixHours, sixHours);
    m.history.add(sixHours - 3600000 - 1000, 5.0, plot::Source::Read);
    m.history.motorStarted(sixHours - 3600000, true);
    m.history.motorStopped(sixHours - 3600000 + 50);
    m.history.add(sixHours - 3600000 + 1000, 5.01, plot::Source::Read);
    m.paint();
    // Under the data, where the runs are marked: the run at least three
    // columns wide.
    const int x = m.xOf(sixHours - 3600000);
    const int line = m.plot.fontMetrics().height();
    QList<int> marked;
    for (int column = x - 10; column <= x + 10; ++column) {
        const QRect under(column, m.area.bottom() + 1, 1, 2 * line);
        if (m.count(under, [](const QColor &c) { return c.red() - c.blue() > 100; }) >= 3)
            marked << column;
    }
    QVERIFY2(marked.size() >= 3, qPrintable(QString::number(marked.size())));
}

void PositionPlotTest::theLastReadingIsLabelledBesideTheData()
{
    MadeUpPlot m(60000);
    for (qint64 ms = 10000; ms <= 57000; ms += 1000)
        m.history.add(ms, 5.0 + double(ms) / 1e6, plot::Source::Continuous);
    m.paint();
    // Text right of the data, at the last reading's height.
    const int y = m.yOf(5.057);
    const int line = m.plot.fontMetrics().height();
    const QRect beside(QPoint(m.area.right() + 2, y - 2 * line), QPoint(m.image.width() - 1, y + 2 * line));
    QVERIFY2(m.count(beside, isDark) > 20, qPrintable(QString::number(m.count(beside, isDark))));
    // Nothing there without readings in view.
    m.now += 120000;
    m.paint();
    QCOMPARE(m.count(beside, isDark), 0);
}

using Sources = QList<plot::Source>;

void PositionPlotTest::theLegendNamesTheSourcesInView_data()
{
    using plot::Source;
    QTest::addColumn<Sources>("inView");
    QTest::newRow("continuous reading") << Sources{Source::Continuous};
    QTest::newRow("a calibration and a go-to") << Sources{Source::Calibration, Source::GoTo};
    QTest::newRow("the servers") << Sources{Source::Indi, Source::Alpaca};
    QTest::newRow("every source") << Sources{Source::Read,        Source::Continuous, Source::GoTo,
                                             Source::Calibration, Source::Indi,       Source::Alpaca};
}

void PositionPlotTest::theLegendNamesTheSourcesInView()
{
    QFETCH(Sources, inView);
    MadeUpPlot m(60000);
    // One older reading of every source, out of view.
    for (int s = 0; s < plot::kSourceCount; ++s)
        m.history.add(-10000 + s, 4.0, plot::Source(s));
    qint64 ms = 10000;
    for (const plot::Source s : inView) {
        for (int i = 0; i < 5; ++i, ms += 1000)
            m.history.add(ms, 5.0 + 0.001 * i, s);
    }
    m.paint();
    // Above the data: a mark of each source in view, of no other.
    const QRect legend(0, 0, m.image.width(), m.area.top());
    for (int s = 0; s < plot::kSourceCount; ++s) {
        // Read's black is also the text's.
        if (plot::Source(s) == plot::Source::Read)
            continue;
        const QColor colour = PositionPlot::sourceColour(plot::Source(s), false);
        const int pixels = m.count(legend, [&](const QColor &c) { return c == colour; });
        QVERIFY2((pixels > 4) == inView.contains(plot::Source(s)), plot::sourceName(plot::Source(s)));
    }
}

void PositionPlotTest::noTextOverTheData()
{
    // Nothing to show but the setpoint, at night a line as bright as text.
    MadeUpPlot m(60000);
    m.history.setBand(plot::Band{5.0, 0.0003, 0.01});
    m.history.motorStarted(20000, true);
    m.history.motorStopped(30000);
    m.paint();
    QCOMPARE(m.count(m.area.adjusted(1, 1, -1, -1), isDark), 0);
    // Something was said: above the data.
    QVERIFY(m.count(QRect(0, 0, m.image.width(), m.area.top()), isDark) > 100);
}

QTEST_MAIN(PositionPlotTest)
#include "test_positionplot.moc"
