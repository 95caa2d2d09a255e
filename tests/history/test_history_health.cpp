// The health rule on made-up calibration histories.
#include "history/Health.h"

#include <QTest>

// Registers the model vector with Qt's meta-type system so a QTest data column can hold it and
// QFETCH can hand it back.
Q_DECLARE_METATYPE(std::vector<focuser::MotionModel>)

using focuser::Motion;
using focuser::MotionModel;

namespace {

// One calibration: full speed with this rate, dead time and slack both ways,
// and a fine speed that never changes.
MotionModel calibration(double rate, double dead = 40, double slack = 20)
{
    // The same full-speed Motion serves forward and reverse, which is why the sudden-drop row
    // expects one warning for each direction.
    const Motion full{rate, dead, slack, 5};
    const Motion fine{0.00004, 60, 30, 2};
    // Two speeds, kFullSpeed and 100; the speed-100 entry is identical in every calibration, so
    // only the full-speed values differ from night to night.
    return MotionModel{{{focuser::kFullSpeed, full, full}, {100, fine, fine}}};
}

// Builds one calibration per rate, with dead time 40 and slack 20, in the given order, so the last
// value is the latest calibration.
std::vector<MotionModel> rates(std::initializer_list<double> values)
{
    std::vector<MotionModel> models;
    for (double rate : values)
        models.push_back(calibration(rate));
    return models;
}

} // namespace

class TestHistoryHealth : public QObject {
    Q_OBJECT
private slots:
    // Each row holds a history, oldest first, and the prefixes the warnings must start with, in
    // order.
    void latestAgainstTheUsual_data()
    {
        QTest::addColumn<std::vector<MotionModel>>("models");
        QTest::addColumn<QStringList>("expected"); // what the warnings must contain, in order

        // The rates scatter by about 1 % around 1.0e-4, so no warning is expected.
        QTest::newRow("steady") << rates({1.0e-4, 1.01e-4, 0.99e-4, 1.0e-4, 1.0e-4, 1.01e-4}) << QStringList();
        // 1 % less every night: the latest is about 5 % under the median of
        // the ten before it.
        std::vector<MotionModel> drifting;
        // Night 11 gives 0.89e-4; nights 1 to 10 run from 0.99e-4 down to 0.90e-4, with a median
        // of (0.95 + 0.94) / 2 = 0.945e-4.
        for (int night = 0; night < 12; ++night)
            drifting.push_back(calibration(1.0e-4 * (1 - 0.01 * night)));
        QTest::newRow("slowly drifting") << drifting << QStringList();
        // The 0.5e-4 outlier is one of five earlier values, so their median stays at 1.0e-4 and
        // the latest matches it.
        QTest::newRow("one outlier in the past")
            << rates({1.0e-4, 1.0e-4, 0.5e-4, 1.0e-4, 1.0e-4, 1.0e-4}) << QStringList();
        // Four at 1.0e-4, then 0.82e-4: (1.0 - 0.82) / 1.0 = 18 % under a median taken over 4
        // calibrations.
        QTest::newRow("a sudden drop")
            << rates({1.0e-4, 1.0e-4, 1.0e-4, 1.0e-4, 0.82e-4})
            << QStringList{QStringLiteral("Rate at full speed forward 18 % below its median of the last 4: the drive "
                                          "may be slipping or tiring"),
                           QStringLiteral("Rate at full speed reverse 18 % below its median of the last 4")};
        // Only two calibrations come before the latest, and no warning is expected even though the
        // latest is half of them.
        QTest::newRow("too few to tell") << rates({1.0e-4, 1.0e-4, 0.5e-4}) << QStringList();

        std::vector<MotionModel> stiff = rates({1.0e-4, 1.0e-4, 1.0e-4, 1.0e-4});
        // Dead time 70 against a usual 40: (70 - 40) / 40 = 75 % above.
        stiff.push_back(calibration(1.0e-4, 70));
        QTest::newRow("dead time up by 75 %")
            << stiff << QStringList{QStringLiteral("Dead time at full speed forward 75 % above")};
        std::vector<MotionModel> tiny = rates({1.0e-4, 1.0e-4, 1.0e-4, 1.0e-4});
        // Every earlier calibration is replaced with slack 2, so the usual slack is 2.
        for (MotionModel &m : tiny)
            m = calibration(1.0e-4, 40, 2);
        // Slack 4 is 100 % above 2 in relative terms but only 2 ms in absolute terms, and the row
        // expects no warning.
        tiny.push_back(calibration(1.0e-4, 40, 4));
        QTest::newRow("slack doubled by 2 ms: within the scatter") << tiny << QStringList();
        std::vector<MotionModel> worn = rates({1.0e-4, 1.0e-4, 1.0e-4});
        // Three earlier calibrations are enough here, unlike the two in "too few to tell": (35 -
        // 20) / 20 = 75 %.
        worn.push_back(calibration(1.0e-4, 40, 35));
        QTest::newRow("backlash up") << worn
                                     << QStringList{QStringLiteral("Backlash at full speed forward 75 % above")};
    }
    void latestAgainstTheUsual()
    {
        QFETCH(std::vector<MotionModel>, models);
        QFETCH(QStringList, expected);
        const QStringList warnings = history::healthWarnings(models);
        // Extra trailing warnings are accepted, except when none are expected.
        QCOMPARE(warnings.size() >= expected.size(), true);
        if (expected.isEmpty())
            QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        // Only the start of each warning is compared, so text that follows the checked part can
        // change freely.
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(warnings[i].startsWith(expected[i]), qPrintable(warnings[i]));
    }

    // If the window reached back to the twenty old calibrations, 20 of the 30 earlier values would
    // be 2.0e-4, the median would double, and the latest would be 50 % below it.
    void theMedianIsOfTheLastTenOnly()
    {
        // Twenty old calibrations at twice the rate, then ten at the rate of
        // the latest: only the last ten count.
        std::vector<MotionModel> models;
        for (int i = 0; i < 20; ++i)
            models.push_back(calibration(2.0e-4));
        // Eleven calibrations: ten earlier ones plus the latest.
        for (int i = 0; i < 11; ++i)
            models.push_back(calibration(1.0e-4));
        QVERIFY(history::healthWarnings(models).isEmpty());
    }
};

// Runs the tests under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestHistoryHealth)
#include "test_history_health.moc"
