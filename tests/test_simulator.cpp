// The simulated focuser, loaded exactly as the program loads an adapter
// library: its reading text, the travel of motor pulses against the motion
// law documented in simulator/ZelcorSim.h, end stops, reversal slack, a load
// on one side, dead-time jitter, a drifting rate, the saved place, an
// unplugged adapter, a noisy micrometer, dropped readings and refused calls.
// Pulses are short real sleeps; the travel is checked against the pulse
// length the test measured, with loose bounds for a busy machine.

#include "adapter/ZelcorApi.h"
#include "simulator/ZelcorSim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

// X-macro listing the simulator-only hooks. Each name expands once into a member below and once
// into a lookup in resolve(), so a hook added here gets both a field and a resolution. The name
// must also be declared in ZelcorSim.h, because the member's type is taken from that declaration.
#define ZELCORSIM_HOOKS(X)                                                                                             \
    X(ZelcorSim_Configure)                                                                                             \
    X(ZelcorSim_SetPosition)                                                                                           \
    X(ZelcorSim_Position)                                                                                              \
    X(ZelcorSim_MotorOn)                                                                                               \
    X(ZelcorSim_Speed)                                                                                                 \
    X(ZelcorSim_PWMCode)                                                                                               \
    X(ZelcorSim_LedState)                                                                                              \
    X(ZelcorSim_TrueRate)                                                                                              \
    X(ZelcorSim_TrueBacklash)                                                                                          \
    X(ZelcorSim_MotorLogSize)                                                                                          \
    X(ZelcorSim_MotorLogEntry)                                                                                         \
    X(ZelcorSim_ClearMotorLog)                                                                                         \
    X(ZelcorSim_TrueRateIn)                                                                                            \
    X(ZelcorSim_TrueDeadTime)                                                                                          \
    X(ZelcorSim_TrueSlack)                                                                                             \
    X(ZelcorSim_TrueCoastMs)                                                                                           \
    X(ZelcorSim_Now)                                                                                                   \
    X(ZelcorSim_DropReadings)

namespace {

// Every export of the library, resolved by name as the program does it.
struct SimulatorApi {
// Adapter functions are grouped by signature into the three typedefs from the API header: called
// with no argument, with one 16-bit value, or with a byte buffer. Hook members copy the type of
// the simulator header's declaration, so a hook whose signature changes fails to compile here
// instead of being called through the wrong type.
#define API_VOID_MEMBER(name) ZelcorVoidFn name = nullptr;
#define API_VALUE_MEMBER(name) ZelcorValueFn name = nullptr;
#define API_BUFFER_MEMBER(name) ZelcorBufferFn name = nullptr;
#define API_HOOK_MEMBER(name) decltype(&::name) name = nullptr;
    ZELCOR_VOID_FUNCTIONS(API_VOID_MEMBER)
    ZELCOR_VALUE_FUNCTIONS(API_VALUE_MEMBER)
    ZELCOR_BUFFER_FUNCTIONS(API_BUFFER_MEMBER)
    ZELCORSIM_HOOKS(API_HOOK_MEMBER)

    // The names that did not resolve.
    QStringList resolve(QLibrary &library)
    {
        // Each name is looked up in turn. A failed lookup leaves that member null and appends its
        // name, so one call reports every missing export instead of stopping at the first.
        QStringList missing;
#define API_RESOLVE(name)                                                                                              \
    name = reinterpret_cast<decltype(name)>(library.resolve(#name));                                                   \
    if (!name)                                                                                                         \
        missing << QStringLiteral(#name);
        ZELCOR_VOID_FUNCTIONS(API_RESOLVE)
        ZELCOR_VALUE_FUNCTIONS(API_RESOLVE)
        ZELCOR_BUFFER_FUNCTIONS(API_RESOLVE)
        ZELCORSIM_HOOKS(API_RESOLVE)
        return missing;
    }
};

// The environment variables these tests set. configure() unsets each of them before applying a
// case's values, so a setting left by an earlier case cannot leak into a later one.
const QList<QByteArray> kSimulatorVariables = {
    "ZELCOR_SIM_RATE",     "ZELCOR_SIM_MIN_SPEED",     "ZELCOR_SIM_DEAD_MS",        "ZELCOR_SIM_SLACK_MS",
    "ZELCOR_SIM_COAST_MS", "ZELCOR_SIM_MIN_POS",       "ZELCOR_SIM_MAX_POS",        "ZELCOR_SIM_START",
    "ZELCOR_SIM_NOISE",    "ZELCOR_SIM_DROPOUT",       "ZELCOR_SIM_SEED",           "ZELCOR_SIM_STATE",
    "ZELCOR_SIM_ABSENT",   "ZELCOR_SIM_LOG",           "ZELCOR_SIM_REVERSE_FACTOR", "ZELCOR_SIM_DEAD_JITTER_MS",
    "ZELCOR_SIM_DRIFT",    "ZELCOR_SIM_DRIFT_PERIOD_S"};

using Environment = QList<QPair<QByteArray, QByteArray>>;

// A reading as text: up to the NUL, or all nine bytes when there is none.
QByteArray textOf(const std::uint8_t *buffer)
{
    // strnlen stops at kMicBufferSize, so a buffer the simulator filled to the end without a
    // terminator is never read past its last byte.
    const char *text = reinterpret_cast<const char *>(buffer);
    return QByteArray(text, static_cast<qsizetype>(strnlen(text, kMicBufferSize)));
}

// The motion law for a focuser with the given rate at full speed, dead time
// and coast, 40 being the default lowest moving speed.
double lawRate(double ratePerMs, int speed)
{
    // The rate grows linearly from zero at speed 40 to ratePerMs at 255. For example, 0.001 per ms
    // at speed 150 gives 0.001 * 110 / 215, about 0.000512 per ms; any speed of 40 or less gives
    // 0.
    return speed < 40 ? 0.0 : ratePerMs * (speed - 40) / (255 - 40);
}

// Travel for one pulse: the dead time is stretched by 255 / speed, then the motor moves at lawRate
// for the pulse length minus that dead time plus half the coast, floored at zero. At rate 0.001,
// speed 255, dead 60, coast 8 and a 200 ms pulse it moves for 200 - 60 + 4 = 144 ms, a travel of
// 0.144.
double lawTravel(double ratePerMs, int speed, double deadMs, double coastMs, double pulseMs)
{
    // At speed 150 with a 40 ms dead time this is 40 * 255 / 150 = 68 ms.
    const double dead = deadMs * 255 / speed;
    return lawRate(ratePerMs, speed) * std::max(0.0, pulseMs - dead + coastMs / 2);
}

} // namespace

// One test object shares the loaded library across all cases. QTest runs the private slots in
// declaration order, and the data functions feed the matching case with one row at a time.
class TestSimulator : public QObject {
    Q_OBJECT

private slots:
    // QTest calls initTestCase once before any case, init before each case and cleanup after each,
    // even after a failed one.
    void initTestCase();
    void init();
    void cleanup();

    void documentedDefaults();
    void readingFormat_data();
    void readingFormat();
    void pulseTravelFollowsLaw_data();
    void pulseTravelFollowsLaw();
    void stallsBelowMinimumSpeed_data();
    void stallsBelowMinimumSpeed();
    void speedChangeTakesEffectWhileRunning();
    void endStopsHold_data();
    void endStopsHold();
    void reversalAddsSlack();
    void aLoadOnOneSideSlowsThatDirection_data();
    void aLoadOnOneSideSlowsThatDirection();
    void deadTimeJittersFromRunToRun();
    void theRateDriftsSlowly();
    void trueDeadTimeSlackAndCoast();
    void readingsCanBeDropped();
    void placeSurvivesReload();
    void stateFileFolders_data();
    void stateFileFolders();
    void unreadableStateFileGivesStart_data();
    void unreadableStateFileGivesStart();
    void absentAdapter_data();
    void absentAdapter();
    void noisyReadings_data();
    void noisyReadings();
    void seedRepeatsReadings();
    void callsRefusedWhileClosed();
    void valueCommands_data();
    void valueCommands();
    void ledShowsColourWhileOn();
    void motorLogRecordsRuns();
    void callLogTracesCalls();

private:
    void configure(const Environment &environment);
    QByteArray reading();
    double pulse(ZelcorVoidFn start, int ms);
    // 30 ms outlasts the default coast of 8 ms, so a position read after settle() no longer
    // changes.
    void settle() { QThread::msleep(30); }
    // Each case's state file lives in its own temporary directory, so a place saved by one case
    // never reaches another.
    QString statePath() const { return dir_->filePath(QStringLiteral("sim.state")); }

    // The library must stay loaded for the whole run, because every pointer in sim_ points into
    // it.
    QLibrary library_;
    SimulatorApi sim_;
    // Replaced in each init(), which deletes the previous directory together with the state and
    // log files inside it.
    std::unique_ptr<QTemporaryDir> dir_;
    // HOME and XDG_STATE_HOME as found before any case ran; stateFileFolders rewrites both, and
    // cleanup() puts these values back.
    QByteArray home_;
    QByteArray stateHome_;
};

void TestSimulator::initTestCase()
{
    // If the variable is unset, or the library fails to load or lacks an export, initTestCase
    // fails, and QTest then runs none of the cases.
    const QString path = qEnvironmentVariable("NELVARIS_SIMULATOR");
    QVERIFY2(!path.isEmpty(), "NELVARIS_SIMULATOR names the simulator library");
    library_.setFileName(path);
    QVERIFY2(library_.load(), qPrintable(library_.errorString()));
    const QStringList missing = sim_.resolve(library_);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
    home_ = qgetenv("HOME");
    stateHome_ = qgetenv("XDG_STATE_HOME");
}

// Every case starts from a freshly configured, open adapter with default
// parameters and a state file of its own.
void TestSimulator::init()
{
    // The new directory must exist before configure(), since configure() points the state file
    // into it. Close answers 1 even when the adapter is already closed, so it can reset whatever
    // the previous case left. Configuration comes before Open because settings such as
    // ZELCOR_SIM_ABSENT decide whether Open succeeds.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QCOMPARE(sim_.Zelcor_Close(), 1);
    configure({});
    QCOMPARE(sim_.Zelcor_Open(), 1);
}

void TestSimulator::cleanup()
{
    // The return value is ignored here, since a case may already have closed the adapter.
    sim_.Zelcor_Close();
    qputenv("HOME", home_);
    qputenv("XDG_STATE_HOME", stateHome_);
}

void TestSimulator::configure(const Environment &environment)
{
    // The order matters: clear every known variable, point the state file at this case's
    // directory, then apply the caller's pairs, which may override that path. ZelcorSim_Configure
    // rereads the environment and leaves the adapter open or closed as it was.
    for (const QByteArray &name : kSimulatorVariables)
        qunsetenv(name.constData());
    qputenv("ZELCOR_SIM_STATE", QFile::encodeName(statePath()));
    for (const auto &[name, value] : environment)
        qputenv(name.constData(), value);
    sim_.ZelcorSim_Configure();
}

QByteArray TestSimulator::reading()
{
    // A refused call becomes the marker "<refused>", which no position reading can equal, so a
    // comparison fails visibly instead of matching stale bytes.
    std::uint8_t buffer[kMicBufferSize] = {};
    if (sim_.Zelcor_MicPosition(buffer) != 1)
        return QByteArrayLiteral("<refused>");
    return textOf(buffer);
}

// Runs the motor for about ms; returns how long it was on as the test saw it.
// How long the motor ran, on the simulated focuser's own clock: a test
// thread held up around the calls (a busy machine) changes nothing.
double TestSimulator::pulse(ZelcorVoidFn start, int ms)
{
    // The duration comes from the newest motor log entry, not from the requested ms. A 200 ms
    // sleep that wakes late may log 204 ms, and the tests compute the expected travel from that
    // logged figure.
    start();
    QThread::msleep(static_cast<unsigned long>(ms));
    sim_.Zelcor_FocuserOff();
    double onMs = 0;
    double offMs = 0;
    // Direction and speed outputs are passed as null because only the times are needed. With an
    // empty log the index is -1, the entry call returns 0, and pulse() returns -1.
    if (sim_.ZelcorSim_MotorLogEntry(sim_.ZelcorSim_MotorLogSize() - 1, &onMs, &offMs, nullptr, nullptr) == 0)
        return -1;
    return offMs - onMs;
}

void TestSimulator::documentedDefaults()
{
    // Defaults as checked: start at 5.0, rate 0.0002 per ms at full speed, dead time 100 ms and
    // coast 8 ms at speed 255, speed 255, PWM code 1, LED and motor off. At speed 51 the dead time
    // becomes 100 * 255 / 51 = 500 ms, less half the coast gives 496. Setting 20.0 is clamped to
    // the default upper stop of 12.7.
    QCOMPARE(sim_.ZelcorSim_Position(), 5.0);
    QCOMPARE(reading(), QByteArray("5.0000"));
    QCOMPARE(sim_.ZelcorSim_TrueRate(255), 0.0002);
    QCOMPARE(sim_.ZelcorSim_TrueRate(40), 0.0);
    QCOMPARE(sim_.ZelcorSim_TrueBacklash(255), 100.0 - 8.0 / 2);
    QCOMPARE(sim_.ZelcorSim_TrueBacklash(51), 500.0 - 8.0 / 2);
    QCOMPARE(sim_.ZelcorSim_Speed(), 255);
    QCOMPARE(sim_.ZelcorSim_PWMCode(), 1);
    QCOMPARE(sim_.ZelcorSim_LedState(), 0);
    QCOMPARE(sim_.ZelcorSim_MotorOn(), 0);
    sim_.ZelcorSim_SetPosition(20.0);
    QCOMPARE(sim_.ZelcorSim_Position(), 12.7);
}

void TestSimulator::readingFormat_data()
{
    // The rows pin the four-decimal rounding. -0.00004 rounds to zero and prints without a minus
    // sign, and 1234.5678 fills the buffer exactly with no terminator.
    QTest::addColumn<double>("position");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("whole") << 5.0 << QByteArray("5.0000");
    QTest::newRow("rounded down") << 5.12344 << QByteArray("5.1234");
    QTest::newRow("rounded up") << 7.00006 << QByteArray("7.0001");
    QTest::newRow("two digits") << 12.3456 << QByteArray("12.3456");
    QTest::newRow("negative") << -0.05 << QByteArray("-0.0500");
    QTest::newRow("negative whole") << -3.0001 << QByteArray("-3.0001");
    QTest::newRow("almost zero from below") << -0.00004 << QByteArray("0.0000");
    QTest::newRow("nine characters fill the buffer") << 1234.5678 << QByteArray("1234.5678");
}

void TestSimulator::readingFormat()
{
    QFETCH(double, position);
    QFETCH(QByteArray, expected);
    // The stops are widened so that negative and four-digit positions are not clamped to the
    // defaults before they are formatted.
    configure({{"ZELCOR_SIM_MIN_POS", "-10"}, {"ZELCOR_SIM_MAX_POS", "10000"}});
    sim_.ZelcorSim_SetPosition(position);

    // One guard byte beyond the buffer is filled with 0xAA; it must still hold 0xAA afterwards,
    // proving at most kMicBufferSize bytes are written. For shorter text, the byte right after it
    // must be NUL.
    std::uint8_t buffer[kMicBufferSize + 1];
    std::memset(buffer, 0xAA, sizeof buffer);
    QCOMPARE(sim_.Zelcor_MicPosition(buffer), 1);
    QCOMPARE(textOf(buffer), expected);
    if (expected.size() < kMicBufferSize)
        QCOMPARE(buffer[expected.size()], std::uint8_t(0));
    QCOMPARE(buffer[kMicBufferSize], std::uint8_t(0xAA));
}

void TestSimulator::pulseTravelFollowsLaw_data()
{
    // In the last row the 100 ms pulse ends inside a 300 ms dead time. 100 - 300 + 60 / 2 is
    // negative, so the expected travel is zero and only the 5 ms allowance remains.
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("speed");
    QTest::addColumn<double>("deadMs");
    QTest::addColumn<double>("coastMs");
    QTest::addColumn<int>("pulseMs");

    QTest::newRow("forward at full speed") << true << 255 << 60.0 << 8.0 << 200;
    QTest::newRow("reverse at part speed") << false << 150 << 40.0 << 8.0 << 250;
    QTest::newRow("long coast") << true << 255 << 30.0 << 200.0 << 120;
    QTest::newRow("switched off within the dead time") << true << 255 << 300.0 << 60.0 << 100;
}

void TestSimulator::pulseTravelFollowsLaw()
{
    QFETCH(bool, forward);
    QFETCH(int, speed);
    QFETCH(double, deadMs);
    QFETCH(double, coastMs);
    QFETCH(int, pulseMs);
    // At this rate the first row's 200 ms full-speed pulse should travel about 0.144, computed as
    // in lawTravel.
    const double rate = 0.001;
    configure({{"ZELCOR_SIM_RATE", QByteArray::number(rate)},
               {"ZELCOR_SIM_DEAD_MS", QByteArray::number(deadMs)},
               {"ZELCOR_SIM_COAST_MS", QByteArray::number(coastMs)}});
    // The hooks are checked against the formulas before any timing, so a configuration mismatch
    // fails without depending on sleeps. For the reverse row the backlash is 40 * 255 / 150 - 8 /
    // 2 = 64 ms.
    QCOMPARE(sim_.Zelcor_FocuserSpeed(static_cast<std::int16_t>(speed)), 1);
    QCOMPARE(sim_.ZelcorSim_TrueRate(speed), lawRate(rate, speed));
    QCOMPARE(sim_.ZelcorSim_TrueBacklash(speed), deadMs * 255 / speed - coastMs / 2);

    const double before = sim_.ZelcorSim_Position();
    const double onMs = pulse(forward ? sim_.Zelcor_FocuserForward : sim_.Zelcor_FocuserReverse, pulseMs);
    // Waiting the coast time plus 20 ms lets any motion after switch-off finish before the
    // position is read. Multiplying by -1 for reverse makes travel positive in both directions.
    QThread::msleep(static_cast<unsigned long>(coastMs) + 20);
    const double travel = (sim_.ZelcorSim_Position() - before) * (forward ? 1 : -1);

    const double expected = lawTravel(rate, speed, deadMs, coastMs, onMs);
    // Allows 10 % of the expected travel plus 5 ms worth of motion at this speed: 0.005 at speed
    // 255 and rate 0.001.
    QVERIFY2(std::abs(travel - expected) <= 0.1 * expected + lawRate(rate, speed) * 5,
             qPrintable(QStringLiteral("travel %1, expected %2 for %3 ms").arg(travel).arg(expected).arg(onMs)));
    // A further 20 ms later the position must be unchanged, showing that motion had already ended.
    QThread::msleep(20);
    QCOMPARE(sim_.ZelcorSim_Position(), before + travel * (forward ? 1 : -1));
}

void TestSimulator::stallsBelowMinimumSpeed_data()
{
    // 40 is included because lawRate gives exactly zero there, not only below it.
    QTest::addColumn<int>("speed");
    QTest::newRow("zero") << 0;
    QTest::newRow("low") << 20;
    QTest::newRow("at the minimum") << 40;
}

void TestSimulator::stallsBelowMinimumSpeed()
{
    QFETCH(int, speed);
    // With rate 0.01 and no dead time, even a small rate would move the focuser in 120 ms. The
    // motor still reports on, yet the position must stay exactly at the start.
    configure({{"ZELCOR_SIM_RATE", "0.01"}, {"ZELCOR_SIM_DEAD_MS", "0"}});
    QCOMPARE(sim_.Zelcor_FocuserSpeed(static_cast<std::int16_t>(speed)), 1);
    QCOMPARE(sim_.Zelcor_FocuserForward(), 1);
    QCOMPARE(sim_.ZelcorSim_MotorOn(), 1);
    QThread::msleep(120);
    QCOMPARE(sim_.Zelcor_FocuserOff(), 1);
    settle();
    QCOMPARE(sim_.ZelcorSim_Position(), 5.0);
}

void TestSimulator::speedChangeTakesEffectWhileRunning()
{
    // With dead time and coast at zero, dropping to speed 20 halts motion at once without
    // switching the motor off, so stalledAt is final. Raising the speed again resumes travel with
    // no new Forward call, and the motor is still on.
    configure({{"ZELCOR_SIM_RATE", "0.001"}, {"ZELCOR_SIM_DEAD_MS", "0"}, {"ZELCOR_SIM_COAST_MS", "0"}});
    QCOMPARE(sim_.Zelcor_FocuserForward(), 1);
    QThread::msleep(80);
    QCOMPARE(sim_.Zelcor_FocuserSpeed(20), 1);
    const double stalledAt = sim_.ZelcorSim_Position();
    QVERIFY(stalledAt > 5.0);
    QThread::msleep(80);
    QCOMPARE(sim_.ZelcorSim_Position(), stalledAt);
    QCOMPARE(sim_.Zelcor_FocuserSpeed(255), 1);
    QThread::msleep(80);
    QVERIFY(sim_.ZelcorSim_Position() > stalledAt);
    QCOMPARE(sim_.ZelcorSim_MotorOn(), 1);
}

void TestSimulator::endStopsHold_data()
{
    // Each stop sits just beyond the start of 5.0. A 100 ms pulse at rate 0.01 would travel about
    // 1.0, far past either stop, so the position and the reading must both show the stop itself.
    QTest::addColumn<bool>("forward");
    QTest::addColumn<double>("stop");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("upper") << true << 5.02 << QByteArray("5.0200");
    QTest::newRow("lower") << false << 4.99 << QByteArray("4.9900");
}

void TestSimulator::endStopsHold()
{
    QFETCH(bool, forward);
    QFETCH(double, stop);
    QFETCH(QByteArray, expected);
    configure({{"ZELCOR_SIM_RATE", "0.01"},
               {"ZELCOR_SIM_DEAD_MS", "0"},
               {forward ? "ZELCOR_SIM_MAX_POS" : "ZELCOR_SIM_MIN_POS", QByteArray::number(stop)}});
    pulse(forward ? sim_.Zelcor_FocuserForward : sim_.Zelcor_FocuserReverse, 100);
    settle();
    QCOMPARE(sim_.ZelcorSim_Position(), stop);
    QCOMPARE(reading(), expected);
}

// Each pulse's travel against the law: a change of direction costs the
// slack on top of the dead time, a repeat in the same direction does not.
void TestSimulator::reversalAddsSlack()
{
    // A fresh simulator counts as last moved forward, so the first forward step pays only the 40
    // ms dead time. A 220 ms pulse then moves for 180 ms, giving 0.18. The first reverse pays 40 +
    // 100 = 140 ms and moves 0.08. The repeat reverse pays no slack, and turning forward again
    // pays it once more. Coast is zero, so pulses can follow each other with no settle.
    const double rate = 0.001;
    configure({{"ZELCOR_SIM_RATE", "0.001"},
               {"ZELCOR_SIM_DEAD_MS", "40"},
               {"ZELCOR_SIM_SLACK_MS", "100"},
               {"ZELCOR_SIM_COAST_MS", "0"}});
    struct Step {
        bool forward;
        double extraDeadMs;
    };
    for (const Step step : {Step{true, 0.0}, Step{false, 100.0}, Step{false, 0.0}, Step{true, 100.0}}) {
        const double before = sim_.ZelcorSim_Position();
        const double onMs = pulse(step.forward ? sim_.Zelcor_FocuserForward : sim_.Zelcor_FocuserReverse, 220);
        const double travel = std::abs(sim_.ZelcorSim_Position() - before);
        const double expected = lawTravel(rate, 255, 40 + step.extraDeadMs, 0, onMs);
        QVERIFY2(std::abs(travel - expected) <= 0.1 * expected + rate * 5,
                 qPrintable(QStringLiteral("travel %1, expected %2").arg(travel).arg(expected)));
    }
}

void TestSimulator::aLoadOnOneSideSlowsThatDirection_data()
{
    QTest::addColumn<QByteArray>("factor");
    QTest::newRow("reverse 15 % slower") << QByteArray("0.85");
    QTest::newRow("reverse 20 % faster") << QByteArray("1.2");
}

void TestSimulator::aLoadOnOneSideSlowsThatDirection()
{
    QFETCH(QByteArray, factor);
    // The factor scales only the reverse rate; direction 1 of TrueRateIn is forward and 0 is
    // reverse. With dead time, slack and coast at zero, travel is rate times the on time. For a
    // 150 ms pulse with factor 0.85 that is 0.15 forward and 0.1275 in reverse, held to within 5
    // %.
    const double rate = 0.001;
    configure({{"ZELCOR_SIM_RATE", "0.001"},
               {"ZELCOR_SIM_DEAD_MS", "0"},
               {"ZELCOR_SIM_SLACK_MS", "0"},
               {"ZELCOR_SIM_COAST_MS", "0"},
               {"ZELCOR_SIM_REVERSE_FACTOR", factor}});
    QCOMPARE(sim_.ZelcorSim_TrueRateIn(255, 1), rate);
    QCOMPARE(sim_.ZelcorSim_TrueRateIn(255, 0), rate * factor.toDouble());
    for (bool forward : {true, false}) {
        const double before = sim_.ZelcorSim_Position();
        const double onMs = pulse(forward ? sim_.Zelcor_FocuserForward : sim_.Zelcor_FocuserReverse, 150);
        const double travel = std::abs(sim_.ZelcorSim_Position() - before);
        const double expected = sim_.ZelcorSim_TrueRateIn(255, forward ? 1 : 0) * onMs;
        QVERIFY2(std::abs(travel - expected) <= 0.05 * expected,
                 qPrintable(QStringLiteral("travel %1, expected %2").arg(travel).arg(expected)));
    }
}

// Each run's dead time is its own, within the jitter; the same seed gives
// the same dead times.
void TestSimulator::deadTimeJittersFromRunToRun()
{
    // With coast zero and every pulse forward, so no reversal slack, each run's dead time is its
    // on time minus the distance moved over the full-speed rate. A 100 ms pulse that moves 0.045
    // implies 55 ms of dead time.
    const double rate = 0.001;
    const Environment environment = {{"ZELCOR_SIM_RATE", "0.001"},
                                     {"ZELCOR_SIM_DEAD_MS", "50"},
                                     {"ZELCOR_SIM_DEAD_JITTER_MS", "20"},
                                     {"ZELCOR_SIM_COAST_MS", "0"},
                                     {"ZELCOR_SIM_SEED", "11"}};
    configure(environment);
    QList<double> deadMs;
    for (int i = 0; i < 6; ++i) {
        const double before = sim_.ZelcorSim_Position();
        const double onMs = pulse(sim_.Zelcor_FocuserForward, 100);
        deadMs << onMs - (sim_.ZelcorSim_Position() - before) / rate;
    }
    const auto [least, most] = std::minmax_element(deadMs.begin(), deadMs.end());
    // Within 50 +- 20 ms, with room for the test's own timing on a busy
    // machine.
    QVERIFY2(*least > 30 - 6 && *most < 70 + 6, qPrintable(QStringLiteral("%1 .. %2").arg(*least).arg(*most)));
    // A spread of more than 5 ms across six runs shows that the dead time varies, while
    // TrueDeadTime still reports the nominal 50 ms.
    QVERIFY2(*most - *least > 5, qPrintable(QStringLiteral("%1 .. %2").arg(*least).arg(*most)));
    QCOMPARE(sim_.ZelcorSim_TrueDeadTime(255), 50.0);
}

void TestSimulator::theRateDriftsSlowly()
{
    // A drift of 0.5 lets the rate swing between 0.5 and 1.5 times 0.001, as the bounds below
    // assert, over a 0.2 s period. The loop samples every millisecond until it has seen both below
    // 0.0006 and above 0.0014, or 2 s have passed.
    configure({{"ZELCOR_SIM_RATE", "0.001"}, {"ZELCOR_SIM_DRIFT", "0.5"}, {"ZELCOR_SIM_DRIFT_PERIOD_S", "0.2"}});
    // The first sample replaces both starting values, since every rate here is below 1 and above
    // 0.
    double least = 1, most = 0;
    const auto seenBothEnds = [&] { return least < 0.001 * 0.6 && most > 0.001 * 1.4; };
    QElapsedTimer timer;
    timer.start();
    // Several periods at most: a busy machine may sleep past an extreme.
    while (timer.elapsed() < 2000 && !seenBothEnds()) {
        least = std::min(least, sim_.ZelcorSim_TrueRate(255));
        most = std::max(most, sim_.ZelcorSim_TrueRate(255));
        QThread::msleep(1);
    }
    QVERIFY2(least < 0.001 * 0.6 && least >= 0.001 * 0.5, qPrintable(QString::number(least)));
    QVERIFY2(most > 0.001 * 1.4 && most <= 0.001 * 1.5, qPrintable(QString::number(most)));
    // Reconfiguring without the drift variables gives a fixed rate again.
    configure({{"ZELCOR_SIM_RATE", "0.001"}});
    QCOMPARE(sim_.ZelcorSim_TrueRate(255), 0.001);
}

void TestSimulator::trueDeadTimeSlackAndCoast()
{
    // Dead time and slack stretch by 255 / speed: 100 becomes 500 and 40 becomes 200 at speed 51.
    // TrueCoastMs reports half the configured coast, 4 for 8, and speed 0 makes the dead time
    // infinite.
    configure({{"ZELCOR_SIM_DEAD_MS", "100"}, {"ZELCOR_SIM_SLACK_MS", "40"}, {"ZELCOR_SIM_COAST_MS", "8"}});
    QCOMPARE(sim_.ZelcorSim_TrueDeadTime(255), 100.0);
    QCOMPARE(sim_.ZelcorSim_TrueDeadTime(51), 500.0);
    QCOMPARE(sim_.ZelcorSim_TrueSlack(255), 40.0);
    QCOMPARE(sim_.ZelcorSim_TrueSlack(51), 200.0);
    QCOMPARE(sim_.ZelcorSim_TrueCoastMs(), 4.0);
    QVERIFY(std::isinf(sim_.ZelcorSim_TrueDeadTime(0)));
}

void TestSimulator::readingsCanBeDropped()
{
    // The next two readings come back as the garbled marker, after which readings are normal
    // again.
    sim_.ZelcorSim_DropReadings(2);
    QCOMPARE(reading(), QByteArray("XXXXXXX"));
    QCOMPARE(reading(), QByteArray("XXXXXXX"));
    QCOMPARE(reading(), QByteArray("5.0000"));
    // ZelcorSim_Now is the simulator's clock in milliseconds, following real time, so a 20 ms
    // sleep advances it by at least 20.
    const double before = sim_.ZelcorSim_Now();
    QThread::msleep(20);
    QVERIFY(sim_.ZelcorSim_Now() - before >= 20);
}

// The place (and the direction the gear was last taken up in) comes back
// from the state file rather than from START.
void TestSimulator::placeSurvivesReload()
{
    // Neither a nor b exists in the fresh directory, so the file can only appear once the
    // simulator has created both folders.
    const QString nestedPath = dir_->filePath(QStringLiteral("a/b/focuser.state"));
    const Environment environment = {{"ZELCOR_SIM_STATE", QFile::encodeName(nestedPath)},
                                     {"ZELCOR_SIM_RATE", "0.001"},
                                     {"ZELCOR_SIM_DEAD_MS", "0"},
                                     {"ZELCOR_SIM_SLACK_MS", "100"},
                                     {"ZELCOR_SIM_COAST_MS", "0"}};
    configure(environment);
    sim_.ZelcorSim_SetPosition(7.25);
    pulse(sim_.Zelcor_FocuserForward, 50);
    const double saved = sim_.ZelcorSim_Position();
    QVERIFY(saved > 7.25);
    QCOMPARE(sim_.Zelcor_Close(), 1);
    QVERIFY(QFile::exists(nestedPath));

    // START is added to the same settings, yet the saved place wins both right after configuring
    // and after Open. The gear was last taken up forward, so the reverse pulse pays the 100 ms
    // slack with no dead time. A 150 ms pulse therefore moves for 50 ms, a travel of 0.05.
    configure(Environment(environment) << qMakePair(QByteArray("ZELCOR_SIM_START"), QByteArray("1.0")));
    QCOMPARE(sim_.ZelcorSim_Position(), saved);
    QCOMPARE(sim_.Zelcor_Open(), 1);
    QCOMPARE(sim_.ZelcorSim_Position(), saved);
    const double onMs = pulse(sim_.Zelcor_FocuserReverse, 150);
    const double travel = saved - sim_.ZelcorSim_Position();
    const double expected = lawTravel(0.001, 255, 100, 0, onMs);
    QVERIFY2(std::abs(travel - expected) <= 0.1 * expected + 0.005,
             qPrintable(QStringLiteral("travel %1, expected %2").arg(travel).arg(expected)));
}

void TestSimulator::stateFileFolders_data()
{
    // With XDG_STATE_HOME set, the file goes under it. With it set to an empty string, the file
    // goes under HOME/.local/state instead.
    QTest::addColumn<bool>("stateHomeSet");
    QTest::addColumn<QString>("expectedPath");

    QTest::newRow("state home") << true << QStringLiteral("state/nelvaris/simulated-focuser.state");
    QTest::newRow("home") << false << QStringLiteral("home/.local/state/nelvaris/simulated-focuser.state");
}

void TestSimulator::stateFileFolders()
{
    QFETCH(bool, stateHomeSet);
    QFETCH(QString, expectedPath);
    // configure() always sets ZELCOR_SIM_STATE, so it is unset afterwards and the simulator
    // reconfigured to fall back to the default location. The file exists right after SetPosition,
    // without a Close, and a later START of 2.0 loses to the 6.5 saved there.
    qputenv("HOME", QFile::encodeName(dir_->filePath(QStringLiteral("home"))));
    qputenv("XDG_STATE_HOME", stateHomeSet ? QFile::encodeName(dir_->filePath(QStringLiteral("state"))) : "");
    configure({});
    qunsetenv("ZELCOR_SIM_STATE");
    sim_.ZelcorSim_Configure();

    sim_.ZelcorSim_SetPosition(6.5);
    QVERIFY(QFile::exists(dir_->filePath(expectedPath)));
    qputenv("ZELCOR_SIM_START", "2.0");
    sim_.ZelcorSim_Configure();
    QCOMPARE(sim_.ZelcorSim_Position(), 6.5);
}

void TestSimulator::unreadableStateFileGivesStart_data()
{
    // Each content is rejected as a whole and the start position is used: an empty or binary file,
    // a comma as decimal sign, an unknown direction word, and a position line with no direction
    // line after it.
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\x01\x02 not a focuser");
    QTest::newRow("bad number") << QByteArray("position 3,5\ndirection forward\n");
    QTest::newRow("bad direction") << QByteArray("position 3.5\ndirection sideways\n");
    QTest::newRow("truncated") << QByteArray("position 3.5\n");
}

void TestSimulator::unreadableStateFileGivesStart()
{
    QFETCH(QByteArray, content);
    // The file is written before configure(), because configuring is when the state file is read.
    QFile file(statePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    configure({{"ZELCOR_SIM_START", "2.5"}});
    QCOMPARE(sim_.ZelcorSim_Position(), 2.5);
    QCOMPARE(reading(), QByteArray("2.5000"));
}

void TestSimulator::absentAdapter_data()
{
    // Only "1" makes the adapter absent; "0" and an empty value both leave it present.
    QTest::addColumn<QByteArray>("absent");
    QTest::addColumn<int>("opens");

    QTest::newRow("unplugged") << QByteArray("1") << 0;
    QTest::newRow("explicitly present") << QByteArray("0") << 1;
    QTest::newRow("empty") << QByteArray("") << 1;
}

void TestSimulator::absentAdapter()
{
    QFETCH(QByteArray, absent);
    QFETCH(int, opens);
    // Closing first makes the Open below a fresh open under the new ZELCOR_SIM_ABSENT setting.
    // When absent, every later call is refused and the motor stays off.
    QCOMPARE(sim_.Zelcor_Close(), 1);
    configure({{"ZELCOR_SIM_ABSENT", absent}});
    QCOMPARE(int(sim_.Zelcor_Open()), opens);
    QCOMPARE(int(sim_.Zelcor_FocuserForward()), opens);
    QCOMPARE(sim_.ZelcorSim_MotorOn(), opens);
    QCOMPARE(reading(), opens ? QByteArray("5.0000") : QByteArray("<refused>"));
}

void TestSimulator::noisyReadings_data()
{
    // noise is in units of the last printed digit, 0.0001, as the bound in the loop uses it.
    // dropout is the share of readings that come back garbled, so 1.0 leaves no readable value at
    // all.
    QTest::addColumn<int>("noise");
    QTest::addColumn<double>("dropout");
    QTest::addColumn<bool>("someGarbled");
    QTest::addColumn<bool>("someClean");

    QTest::newRow("clean") << 0 << 0.0 << false << true;
    QTest::newRow("noise") << 3 << 0.0 << false << true;
    QTest::newRow("every reading garbled") << 0 << 1.0 << true << false;
    QTest::newRow("half garbled") << 0 << 0.5 << true << true;
    QTest::newRow("noise and dropouts") << 2 << 0.3 << true << true;
}

void TestSimulator::noisyReadings()
{
    QFETCH(int, noise);
    QFETCH(double, dropout);
    QFETCH(bool, someGarbled);
    QFETCH(bool, someClean);
    configure({{"ZELCOR_SIM_NOISE", QByteArray::number(noise)},
               {"ZELCOR_SIM_DROPOUT", QByteArray::number(dropout)},
               {"ZELCOR_SIM_SEED", "20240611"}});
    // The fixed seed makes the 300 readings repeat from run to run, so the some-garbled and
    // some-clean expectations for the 0.3 and 0.5 rows do not depend on chance.
    sim_.ZelcorSim_SetPosition(6.0);

    int garbled = 0;
    QSet<QByteArray> values;
    for (int i = 0; i < 300; ++i) {
        const QByteArray text = reading();
        if (text == "XXXXXXX") {
            ++garbled;
            continue;
        }
        bool ok = false;
        const double value = text.toDouble(&ok);
        // 1e-9 absorbs the rounding of the printed decimal when it is parsed back.
        QVERIFY2(ok && std::abs(value - 6.0) <= noise * 0.0001 + 1e-9, text.constData());
        values.insert(text);
    }
    QCOMPARE(garbled > 0, someGarbled);
    QCOMPARE(!values.isEmpty(), someClean);
    // With zero noise every readable value prints as the same text; with noise the 300 readings
    // must show more than one.
    QCOMPARE(values.size() > 1, noise > 0);
}

void TestSimulator::seedRepeatsReadings()
{
    // Configuring again with the same seed restarts the random sequence, so all 50 readings,
    // garbled ones included, repeat exactly.
    const Environment environment = {
        {"ZELCOR_SIM_NOISE", "5"}, {"ZELCOR_SIM_DROPOUT", "0.2"}, {"ZELCOR_SIM_SEED", "7"}};
    QList<QByteArray> first;
    configure(environment);
    for (int i = 0; i < 50; ++i)
        first << reading();
    configure(environment);
    for (int i = 0; i < 50; ++i)
        QCOMPARE(reading(), first.at(i));
}

// Before Open and after Close every call but Open and Close answers 0 and
// changes nothing; the reading buffer is left as it was.
void TestSimulator::callsRefusedWhileClosed()
{
    // The position is set while open, to check later that it survives closing. Closing twice shows
    // that Close answers 1 even when already closed.
    sim_.ZelcorSim_SetPosition(6.0);
    QCOMPARE(sim_.Zelcor_Close(), 1);
    QCOMPARE(sim_.Zelcor_Close(), 1);
    const QList<QPair<const char *, ZelcorVoidFn>> voidCalls = {{"Reset", sim_.Zelcor_Reset},
                                                                {"Forward", sim_.Zelcor_FocuserForward},
                                                                {"Reverse", sim_.Zelcor_FocuserReverse},
                                                                {"Off", sim_.Zelcor_FocuserOff},
                                                                {"LEDOn", sim_.Zelcor_LEDOn},
                                                                {"LEDOff", sim_.Zelcor_LEDOff},
                                                                {"LEDGreen", sim_.Zelcor_LEDGreen},
                                                                {"LEDRed", sim_.Zelcor_LEDRed}};
    for (const auto &[name, call] : voidCalls)
        QVERIFY2(call() == 0, name);
    QCOMPARE(sim_.Zelcor_FocuserSpeed(100), 0);
    QCOMPARE(sim_.Zelcor_PWMFreq(2), 0);
    std::uint8_t buffer[kMicBufferSize];
    // The 0x5A pattern shows that a refused reading writes nothing into the buffer.
    std::memset(buffer, 0x5A, sizeof buffer);
    QCOMPARE(sim_.Zelcor_MicPosition(buffer), 0);
    QVERIFY(std::all_of(std::begin(buffer), std::end(buffer), [](std::uint8_t b) { return b == 0x5A; }));
    QCOMPARE(sim_.ZelcorSim_MotorOn(), 0);
    QCOMPARE(sim_.ZelcorSim_Speed(), 255);
    QCOMPARE(sim_.ZelcorSim_LedState(), 0);

    // After reopening, each call succeeds again and the position set before closing is still
    // there.
    QCOMPARE(sim_.Zelcor_Open(), 1);
    for (const auto &[name, call] : voidCalls)
        QVERIFY2(call() == 1, name);
    QCOMPARE(reading(), QByteArray("6.0000"));
}

void TestSimulator::valueCommands_data()
{
    // Speed is accepted from 0 to 255 and PWM from 1 to 3; values one step outside either range
    // are refused.
    QTest::addColumn<bool>("isSpeed");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("accepted");

    QTest::newRow("speed 0") << true << 0 << 1;
    QTest::newRow("speed 128") << true << 128 << 1;
    QTest::newRow("speed 255") << true << 255 << 1;
    QTest::newRow("speed -1") << true << -1 << 0;
    QTest::newRow("speed 256") << true << 256 << 0;
    QTest::newRow("pwm 1") << false << 1 << 1;
    QTest::newRow("pwm 3") << false << 3 << 1;
    QTest::newRow("pwm 0") << false << 0 << 0;
    QTest::newRow("pwm 4") << false << 4 << 0;
}

void TestSimulator::valueCommands()
{
    QFETCH(bool, isSpeed);
    QFETCH(int, value);
    QFETCH(int, accepted);
    const ZelcorValueFn command = isSpeed ? sim_.Zelcor_FocuserSpeed : sim_.Zelcor_PWMFreq;
    const auto current = isSpeed ? sim_.ZelcorSim_Speed : sim_.ZelcorSim_PWMCode;
    // Setting 2 first, valid for both commands, means a refused value must leave 2 in place, which
    // differs from the defaults 255 and 1.
    QCOMPARE(command(2), 1);
    QCOMPARE(int(command(static_cast<std::int16_t>(value))), accepted);
    QCOMPARE(current(), accepted ? value : 2);
}

void TestSimulator::ledShowsColourWhileOn()
{
    // LedState reads 0 while the LED is off, 2 after Red, and 1 both at the first On and after
    // Green. Choosing a colour while off leaves it at 0 until On.
    QCOMPARE(sim_.Zelcor_LEDOn(), 1);
    QCOMPARE(sim_.ZelcorSim_LedState(), 1);
    QCOMPARE(sim_.Zelcor_LEDRed(), 1);
    QCOMPARE(sim_.ZelcorSim_LedState(), 2);
    QCOMPARE(sim_.Zelcor_LEDOff(), 1);
    QCOMPARE(sim_.ZelcorSim_LedState(), 0);
    QCOMPARE(sim_.Zelcor_LEDGreen(), 1);
    QCOMPARE(sim_.ZelcorSim_LedState(), 0);
    QCOMPARE(sim_.Zelcor_LEDOn(), 1);
    QCOMPARE(sim_.ZelcorSim_LedState(), 1);
}

void TestSimulator::motorLogRecordsRuns()
{
    // A second Forward while already running adds no entry. The running entry has a negative off
    // time until the run ends.
    QCOMPARE(sim_.Zelcor_FocuserSpeed(180), 1);
    QCOMPARE(sim_.Zelcor_FocuserForward(), 1);
    QCOMPARE(sim_.Zelcor_FocuserForward(), 1);
    QCOMPARE(sim_.ZelcorSim_MotorLogSize(), 1);
    double onMs = 0, offMs = 0;
    int forward = 0, speed = 0;
    QCOMPARE(sim_.ZelcorSim_MotorLogEntry(0, &onMs, &offMs, &forward, &speed), 1);
    QVERIFY(offMs < 0);
    QThread::msleep(20);
    // After the speed change, Reverse and Reset, the log holds two runs. The second starts exactly
    // when the first ended, and Reset leaves the motor off.
    QCOMPARE(sim_.Zelcor_FocuserSpeed(90), 1);
    QCOMPARE(sim_.Zelcor_FocuserReverse(), 1);
    QCOMPARE(sim_.Zelcor_Reset(), 1);
    QCOMPARE(sim_.ZelcorSim_MotorOn(), 0);
    QCOMPARE(sim_.ZelcorSim_MotorLogSize(), 2);

    QCOMPARE(sim_.ZelcorSim_MotorLogEntry(0, &onMs, &offMs, &forward, &speed), 1);
    // 15 rather than 20 leaves room for the sleep's own rounding.
    QVERIFY(offMs >= onMs + 15);
    QCOMPARE(forward, 1);
    QCOMPARE(speed, 180);
    const double firstOff = offMs;
    QCOMPARE(sim_.ZelcorSim_MotorLogEntry(1, &onMs, &offMs, &forward, &speed), 1);
    QCOMPARE(onMs, firstOff);
    QVERIFY(offMs >= onMs);
    QCOMPARE(forward, 0);
    QCOMPARE(speed, 90);

    // Indices outside 0..size-1, in either direction, return 0.
    QCOMPARE(sim_.ZelcorSim_MotorLogEntry(2, &onMs, &offMs, &forward, &speed), 0);
    QCOMPARE(sim_.ZelcorSim_MotorLogEntry(-1, &onMs, &offMs, &forward, &speed), 0);
    sim_.ZelcorSim_ClearMotorLog();
    QCOMPARE(sim_.ZelcorSim_MotorLogSize(), 0);
}

void TestSimulator::callLogTracesCalls()
{
    // Each line is the simulator time in milliseconds with three decimals, then the call name and
    // any argument, and the times never decrease. PWMFreq 9 lies outside the accepted range yet is
    // still logged. The log is read while the adapter is still open, so the lines are already
    // written by then.
    const QString logPath = dir_->filePath(QStringLiteral("calls.log"));
    configure({{"ZELCOR_SIM_LOG", QFile::encodeName(logPath)}});
    sim_.Zelcor_FocuserForward();
    sim_.Zelcor_FocuserSpeed(200);
    sim_.Zelcor_FocuserOff();
    sim_.Zelcor_PWMFreq(9);

    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    const QStringList expected = {QStringLiteral("Zelcor_FocuserForward"), QStringLiteral("Zelcor_FocuserSpeed 200"),
                                  QStringLiteral("Zelcor_FocuserOff"), QStringLiteral("Zelcor_PWMFreq 9")};
    // The trailing newline makes split() return one empty element after the last line.
    QCOMPARE(lines.size(), expected.size() + 1);
    const QRegularExpression line(QStringLiteral("^(\\d+\\.\\d{3}) (.+)$"));
    double previousMs = 0;
    for (int i = 0; i < expected.size(); ++i) {
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(lines.at(i)));
        QVERIFY2(match.hasMatch(), lines.at(i).constData());
        QCOMPARE(match.captured(2), expected.at(i));
        QVERIFY(match.captured(1).toDouble() >= previousMs);
        previousMs = match.captured(1).toDouble();
    }
}

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication. The moc include is needed because this
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSimulator)
#include "test_simulator.moc"
