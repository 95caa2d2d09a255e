// The position plot in the window, on the simulated focuser: readings of
// every source land in it in the order they were shown, the motor's runs
// are marked, a hidden plot is not painted, and at night it is red only.
#include "support/SimulatorLibrary.h"
#include "support/TrueModel.h"
#include "support/WindowFixture.h"
#include "window/form/CheckValue.h"
#include "window/plot/PositionPlot.h"

#include <QComboBox>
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
    void atNightThePlotIsRedOnly();

private:
    WindowFixture &f() { return *fixture_; }
    OrvaneFocus &w() { return fixture_->window(); }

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

    f().ui().tabNelvar->setCurrentIndex(f().ui().tabNelvar->count() - 1);
    QTRY_VERIFY(counter.paints > 0);
    const int shown = counter.paints;
    w().readout().tmrRead_Timer();
    QTRY_VERIFY(counter.paints > shown);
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
    f().ui().tabNelvar->setCurrentIndex(f().ui().tabNelvar->count() - 1);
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

QTEST_MAIN(PositionPlotTest)
#include "test_positionplot.moc"
