// The motion model's predictions and refinement, and what a run's readings
// tell: the onset of travel, its rate, and whether it still advances.

#include "focuser/internal/MotionPlan.h"
#include "focuser/internal/RunTrack.h"

#include <QTest>

#include <cmath>

using namespace focuser;

namespace {
const Motion kMotion{0.0002, 100.0, 40.0, 4.0};
} // namespace

class TestFocuserModel : public QObject {
    Q_OBJECT

private slots:
    void aRunLengthTravelsWhatItWasPlannedFor_data();
    void aRunLengthTravelsWhatItWasPlannedFor();
    void noRunIsPlannedThatCannotMove();
    void refiningMovesTowardsWhatARunShowed();
    void theOnsetAndRateComeFromTheReadings();
    void aStrayReadingIsNoAdvanceButAFirstSignOfTravelIsNotStill();
};

void TestFocuserModel::aRunLengthTravelsWhatItWasPlannedFor_data()
{
    QTest::addColumn<double>("travel");
    QTest::addColumn<bool>("reversal");
    QTest::addColumn<double>("expectedMs");
    // 100 ms dead, 40 ms slack on a reversal, 0.2 units per s, 4 ms of coast.
    QTest::newRow("same direction") << 0.01 << false << 100.0 + 50.0 - 4.0;
    QTest::newRow("reversal") << 0.01 << true << 140.0 + 50.0 - 4.0;
}

void TestFocuserModel::aRunLengthTravelsWhatItWasPlannedFor()
{
    QFETCH(double, travel);
    QFETCH(bool, reversal);
    QFETCH(double, expectedMs);
    const double ms = msFor(kMotion, travel, reversal);
    QCOMPARE(ms, expectedMs);
}

void TestFocuserModel::noRunIsPlannedThatCannotMove()
{
    // A digit is less than the coast alone: the shortest run that moves.
    const double ms = msFor(kMotion, kMicDigit, false);
    QCOMPARE(ms, 100.0 + kShortestTravelMs);
}

void TestFocuserModel::refiningMovesTowardsWhatARunShowed()
{
    MotionModel model;
    model.speeds.push_back({255, kMotion, kMotion});
    RunObservation same;
    same.direction = Direction::Forward;
    same.speed = 255;
    same.reversal = false;
    same.onsetMs = 110.0;
    same.ratePerMs = 0.0003;
    refine(model, same, 0.5);
    RunObservation reversal = same;
    reversal.reversal = true;
    reversal.onsetMs = 165.0;
    reversal.ratePerMs.reset();
    refine(model, reversal, 0.5);
    const Motion *forward = model.find(255, Direction::Forward);
    QCOMPARE(forward->deadMs, 105.0);
    QCOMPARE(forward->ratePerMs, 0.00025);
    QCOMPARE(forward->slackMs, 40.0 + 0.5 * (165.0 - 105.0 - 40.0));
    QCOMPARE(model.find(255, Direction::Reverse)->deadMs, 100.0); // untouched
    // A run whose predecessor is unknown says nothing about dead time or slack.
    RunObservation unknown = same;
    unknown.reversal.reset();
    unknown.onsetMs = 500.0;
    refine(model, unknown, 0.5);
    QCOMPARE(forward->deadMs, 105.0);
}

void TestFocuserModel::theOnsetAndRateComeFromTheReadings()
{
    // Reverse from 5.0: nothing for 100 ms, then 0.0002 units per ms down,
    // read every ms as the micrometer shows it.
    RunTrack track(5.0, Direction::Reverse);
    for (int ms = 1; ms <= 200; ++ms) {
        const double position = 5.0 - 0.0002 * std::max(0, ms - 100);
        track.add(ms, std::round(position * 1e4) / 1e4);
    }
    const std::optional<RunTrack::Fit> fit = track.fit(1e9, 0);
    QVERIFY(fit && fit->rateFitted);
    QVERIFY2(std::fabs(fit->onsetMs - 100) < 0.5, qPrintable(QString::number(fit->onsetMs)));
    QVERIFY(std::fabs(fit->ratePerMs - 0.0002) < 0.000002);
    // Few moving points: the onset that fits the rate it is given.
    const std::optional<RunTrack::Fit> early = track.fit(105, 0.0002);
    QVERIFY(early && !early->rateFitted);
    QVERIFY2(std::fabs(early->onsetMs - 100) < 1.0, qPrintable(QString::number(early->onsetMs)));
    QVERIFY(!track.fit(100, 0.0002));
}

void TestFocuserModel::aStrayReadingIsNoAdvanceButAFirstSignOfTravelIsNotStill()
{
    RunTrack track(5.0, Direction::Forward);
    for (int ms = 1; ms <= 90; ++ms)
        track.add(ms, 5.0);
    QVERIFY(track.stillFor(3));
    const double since = *track.lastAdvanceMs();
    // After a gap in the readings, the first one to show travel: not yet an
    // advance by the middle of three, but no longer still either.
    track.add(157, 5.0110);
    QCOMPARE(*track.lastAdvanceMs(), since);
    QVERIFY(!track.stillFor(3));
    track.add(158, 5.0112);
    QVERIFY(*track.lastAdvanceMs() > since);
    QVERIFY(track.moving());
}

QTEST_GUILESS_MAIN(TestFocuserModel)
#include "test_focuser_model.moc"
