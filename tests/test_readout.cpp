// Reading the micrometer: the single read and the poll tick on every kind of
// buffer, the proximity colours, continuous reading, the local zero and the
// offset display.

#include "support/ReadoutSteps.h"
#include "support/WindowFixture.h"
#include "window/form/Message.h"
#include "window/readout/Readout.h"
#include "window/settings/TextForms.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <limits>

namespace {
// The message a failed single read raises; a failed tick of the poll timer raises none, as
// takesAReading checks for both.
const QString kNoData = QStringLiteral("Not receiving data from focus indicator!");
// Status prefix; the status line then shows the text as received, not the box's four-decimal form,
// so a reading of "1.5" gives "...Readout: 1.5" while the box shows 1.5000.
const QString kStatus = QStringLiteral("Status: Received from Readout: ");
// The continuous button's caption while reading is off; kStopReadout is its caption while reading
// is on.
const QString kReadContinuously = QStringLiteral("Read Continuously");
const QString kStopReadout = QStringLiteral("Stop Readout");

// Maps a case table's colour name to the setpoint box's expected background: "green" and "yellow"
// give the pure colours, and any other name, "normal" included, gives normalBackground().
QColor namedColour(const QString &name)
{
    if (name == QLatin1String("green"))
        return kPureGreen;
    if (name == QLatin1String("yellow"))
        return kPureYellow;
    return normalBackground();
}

// Each Zelcor_MicPosition call the fake adapter recorded since its last clearCalls is one reading
// attempt, whether or not it returned a number.
int readingCalls(WindowFixture &f)
{
    return int(f.fake().calls().count(QStringLiteral("Zelcor_MicPosition")));
}

// No continuous reading is taken for a while: the read timer does not tick.
bool noReadingFor(WindowFixture &f, int ms)
{
    // Cleared first, so only calls made during the wait are counted.
    f.fake().clearCalls();
    QTest::qWait(ms);
    return readingCalls(f) == 0;
}
} // namespace

// Drives the readout through the window fixture and a fake adapter: presets stand in for stored
// settings and are read at open, readFocus and tickWith feed one buffer through the single read or
// the poll tick, and each test checks the state, the box, the status line, the setpoint colour and
// the messages.
class TestReadout : public QObject {
    Q_OBJECT

private slots:
    void convertsBufferToText_data();
    void convertsBufferToText();
    void takesAReading_data();
    void takesAReading();
    void adapterThatCannotBeCalledGivesNoReading();
    void colours_data();
    void colours();
    void colourWaitsForTheNextReading();
    void normalColourIsThePaletteInForce();
    void displayOverflowEndsTheDisplay_data();
    void displayOverflowEndsTheDisplay();
    void continuousReadingTicksAtThePollTime();
    void continuousReadingSurvivesFailedTicks();
    void offsetDisplayShowsFromTheLocalZero();
    void setZeroWaitsForTheNextDisplay();
    void setZeroNeedsAReading();
    void startupRestoresTheOffsetDisplay_data();
    void startupRestoresTheOffsetDisplay();
    void readingsUseAPointInAnyLocale();
};

// MicBuffer conversion stops at the first zero byte and maps each byte to one character.
void TestReadout::convertsBufferToText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // The length is given explicitly because a plain literal would end the QByteArray at the
    // embedded zero, and the bytes after it would never reach the buffer.
    QTest::newRow("zero byte ends the text") << QByteArray("1.2345\0"
                                                           "99",
                                                           9)
                                             << QStringLiteral("1.2345");
    QTest::newRow("nine bytes, no zero") << QByteArray("12.345678") << QStringLiteral("12.345678");
    QTest::newRow("first byte zero") << QByteArray("\0"
                                                   "1.2345",
                                                   7)
                                     << QString();
    // Byte 0xB5 comes back as U+00B5: each byte is read as a single Latin-1 character, with no
    // multi-byte decoding.
    QTest::newRow("single-byte characters") << QByteArray("1\xb5"
                                                          "2")
                                            << QStringLiteral("1\u00b5"
                                                              "2");
}

void TestReadout::convertsBufferToText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // Value-initialised, so every byte past the copied text is zero.
    MicBuffer buffer{};
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    QCOMPARE(Readout::ConvertByteArrayToString(buffer), text);
}

// Each case runs twice, once by a single read and once by a timer tick, giving fourteen rows named
// like "negative, tick".
void TestReadout::takesAReading_data()
{
    QTest::addColumn<bool>("byTick");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<QString>("readingText");
    QTest::addColumn<float>("focusPos");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("colour");

    // One reading's bytes and what should follow: whether it parses, the status text, the stored
    // float, the box text rounded to four decimals, and the setpoint colour.
    struct Case {
        const char *name;
        QByteArray bytes;
        bool isNumber;
        QString readingText;
        float focusPos;
        QString shown;
        QString colour;
    };
    // Setpoint 1 stands at 1.2345; the reading before each case, 1.2350, is
    // within the yellow tolerance of it.
    const Case cases[] = {
        {"point reading",
         QByteArray("1.2345\0"
                    "77",
                    9),
         true, "1.2345", 1.2345f, "1.2345", "green"},
        {"nine characters", "12.345678", true, "12.345678", 12.345678f, "12.3457", "normal"},
        {"negative", "-0.5000", true, "-0.5000", -0.5f, "-0.5000", "normal"},
        {"first byte zero",
         QByteArray("\0"
                    "1.2345",
                    7),
         false,
         {},
         0,
         {},
         {}},
        {"no reading", "XXXXXXX", false, {}, 0, {}, {}},
        {"garbage", "1.2\xb5?", false, {}, 0, {}, {}},
        {"comma", "1,2345", false, {}, 0, {}, {}},
    };
    // Both paths share one table so any difference between them shows as a failing row.
    for (const Case &c : cases) {
        for (bool byTick : {false, true}) {
            QTest::addRow("%s, %s", c.name, byTick ? "tick" : "single read")
                << byTick << c.bytes << c.isNumber << c.readingText << c.focusPos << c.shown << c.colour;
        }
    }
}

// Primes with 1.2350 against setpoint 1.2345 (yellow), so a failed reading can be seen to leave
// the earlier position, box, status and colour untouched.
void TestReadout::takesAReading()
{
    QFETCH(bool, byTick);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, isNumber);
    QFETCH(QString, readingText);
    QFETCH(float, focusPos);
    QFETCH(QString, shown);
    QFETCH(QString, colour);

    WindowFixture f;
    f.preset(QStringLiteral("Setpoint1"), QStringLiteral("1.2345"));
    f.open();
    readFocus(f, "1.2350");
    QCOMPARE(setpointBackground(f), kPureYellow);
    // Continuous reading is turned on only so the test can see whether the reading turns it off.
    f.ui().cmdContinuous->click(); // the poll time of 1000 ms never elapses here
    f.fake().clearCalls();
    f.clearMessages();

    if (byTick)
        tickWith(f, bytes);
    else
        readFocus(f, bytes);

    // Exactly one adapter call per read or tick: a failed reading is not retried.
    QCOMPARE(f.fake().calls(), QStringList{QStringLiteral("Zelcor_MicPosition")});
    if (isNumber) {
        QCOMPARE(f.state().FocusPos, focusPos);
        QCOMPARE(f.ui().txtFocusPosition->text(), shown);
        QCOMPARE(f.ui().lblStat->text(), kStatus + readingText);
        QCOMPARE(setpointBackground(f), namedColour(colour));
        QVERIFY(f.messages().isEmpty());
    } else {
        // A failed reading leaves the previous 1.2350 in force rather than storing zero.
        QCOMPARE(f.state().FocusPos, 1.235f);
        QCOMPARE(f.ui().txtFocusPosition->text(), QStringLiteral("1.2350"));
        QCOMPARE(f.ui().lblStat->text(), kStatus + QStringLiteral("1.2350"));
        QCOMPARE(setpointBackground(f), kPureYellow);
        const QList<WindowFixture::Message> expected{{kNoData, kNelvarTitle}};
        // A tick fails silently, so a lost connection during polling does not raise a dialog per
        // tick.
        QCOMPARE(f.messages(), byTick ? QList<WindowFixture::Message>{} : expected);
    }
    // Only a successful single read stops continuous reading.
    const bool stopped = isNumber && !byTick;
    // For example, a failing single read or any tick leaves Continuous true and the timer enabled.
    QCOMPARE(f.state().Continuous, !stopped);
    QCOMPARE(f.ui().tmrRead->isEnabled(), !stopped);
    QCOMPARE(f.ui().cmdContinuous->text(), stopped ? kReadContinuously : kStopReadout);
}

// With no library loaded, the single read raises the no-data message once, a tick adds none, the
// position stays 0 and the box empty.
void TestReadout::adapterThatCannotBeCalledGivesNoReading()
{
    WindowFixture f;
    ZelcorBinding noLibrary;
    f.open(noLibrary);
    f.clearMessages();

    f.ui().cmdReadFocus->click();
    QCOMPARE(f.messages(), (QList<WindowFixture::Message>{{kNoData, kNelvarTitle}}));
    // The timer's signal is emitted directly, so a tick happens without waiting for its interval.
    emit f.ui().tmrRead->Timer();
    QCOMPARE(f.messages().size(), 1);
    QCOMPARE(f.state().FocusPos, 0.0f);
    QCOMPARE(f.ui().txtFocusPosition->text(), QString());
    QCOMPARE(f.ui().lblStat->text(), QStringLiteral("Status: Readout Not Connected"));
}

// Green needs a distance strictly below the green tolerance, yellow strictly below the yellow one;
// so 1.5 (distance 0.5 against green 0.5) is yellow, and 2 (distance 1 against yellow 1) is
// normal.
void TestReadout::colours_data()
{
    QTest::addColumn<QString>("greenTol");
    QTest::addColumn<QString>("yellowTol");
    QTest::addColumn<QByteArray>("reading");
    QTest::addColumn<QString>("colour");

    // The setpoint stands at 1; the distances are exact in single precision.
    QTest::newRow("within green") << "0.5"
                                  << "1" << QByteArray("1.25") << "green";
    QTest::newRow("within green, below the setpoint") << "0.5"
                                                      << "1" << QByteArray("0.75") << "green";
    QTest::newRow("equal to green is yellow") << "0.5"
                                              << "1" << QByteArray("1.5") << "yellow";
    QTest::newRow("equal to yellow is normal") << "0.5"
                                               << "1" << QByteArray("2") << "normal";
    QTest::newRow("beyond yellow") << "0.5"
                                   << "1" << QByteArray("-1") << "normal";
    // Distance 0.125 is below green 0.5, so green wins even though green exceeds yellow.
    QTest::newRow("green above yellow: inside both") << "0.5"
                                                     << "0.25" << QByteArray("1.125") << "green";
    // Distance 0.75 is not below green 0.5 nor below yellow 0.25: with green above yellow, no
    // distance is yellow.
    QTest::newRow("green above yellow: never yellow") << "0.5"
                                                      << "0.25" << QByteArray("1.75") << "normal";
    QTest::newRow("equal tolerances: never yellow") << "0.5"
                                                    << "0.5" << QByteArray("1.5") << "normal";
    // Distance 0 is not below -0.1, so never green, but it is below yellow 1.
    QTest::newRow("negative green: never green") << "-0.1"
                                                 << "1" << QByteArray("1") << "yellow";
    // Distance 0 is not strictly below 0: an exact hit is still normal.
    QTest::newRow("zero tolerances: on the spot") << "0"
                                                  << "0" << QByteArray("1") << "normal";
}

// Presets go in before open, so the window loads these tolerances as stored settings.
void TestReadout::colours()
{
    QFETCH(QString, greenTol);
    QFETCH(QString, yellowTol);
    QFETCH(QByteArray, reading);
    QFETCH(QString, colour);

    WindowFixture f;
    f.preset(QStringLiteral("Setpoint1"), QStringLiteral("1"));
    f.preset(QStringLiteral("GreenTol"), greenTol);
    f.preset(QStringLiteral("YellowTol"), yellowTol);
    f.open();
    readFocus(f, reading);
    QCOMPARE(setpointBackground(f), namedColour(colour));
}

void TestReadout::colourWaitsForTheNextReading()
{
    // New tolerances and a new setpoint leave the colour as the last reading set it; only the next
    // reading recolours.
    WindowFixture f;
    f.preset(QStringLiteral("Setpoint1"), QStringLiteral("1"));
    f.preset(QStringLiteral("Setpoint2"), QStringLiteral("5"));
    f.open();
    readFocus(f, "1.0001");
    QCOMPARE(setpointBackground(f), kPureGreen);

    f.ui().txtGreen->setText(QStringLiteral("0"));
    // 13 is the Enter key code; calling the entry's key handler directly commits the text as
    // pressing Enter would.
    f.window().readoutEntry().txtGreen_KeyPress(13);
    f.ui().txtYellow->setText(QStringLiteral("0"));
    f.window().readoutEntry().txtYellow_KeyPress(13);
    QCOMPARE(setpointBackground(f), kPureGreen);
    selectSetpoint(f, 2);
    QCOMPARE(f.ui().txtSP->text(), QStringLiteral("5"));
    QCOMPARE(setpointBackground(f), kPureGreen);

    tickWith(f, "1.0001");
    // Against setpoint 5 with zero tolerances, 1.0001 is far outside both bands.
    QCOMPARE(setpointBackground(f), normalBackground());
}

void TestReadout::normalColourIsThePaletteInForce()
{
    // The normal colour is the palette's Base in force; green stays fixed whatever the palette.
    WindowFixture f;
    f.open();
    const QPalette day = QApplication::palette();
    readFocus(f, "0.0000"); // setpoint 1 at 0: green
    QCOMPARE(setpointBackground(f), kPureGreen);

    QPalette changed = day;
    changed.setColor(QPalette::Base, QColor(40, 0, 0));
    QApplication::setPalette(changed);
    QCoreApplication::processEvents(); // palette changes reach widgets as events
    readFocus(f, "3.0000");
    // Read while the changed palette is in force, so the normal colour should be its dark red.
    const QColor shown = setpointBackground(f);
    // Back in the normal colour, the box follows a palette change without
    // waiting for the next reading.
    QApplication::setPalette(day);
    QCoreApplication::processEvents();
    const QColor afterwards = setpointBackground(f);
    QCOMPARE(shown, QColor(40, 0, 0));
    QCOMPARE(afterwards, day.color(QPalette::Base));
}

void TestReadout::displayOverflowEndsTheDisplay_data()
{
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QString>("displayOffset");
    QTest::addColumn<QString>("setpoint");
    QTest::addColumn<bool>("positionShown");

    // 3e38 - (-3e38) and |-3e38 - 3e38| both lie beyond single precision.
    QTest::newRow("relative position overflows") << "-3e38"
                                                 << "1"
                                                 << "Setpoint 1" << false;
    // Here 3e38 itself formats, so the box shows it; only the distance to setpoint -3e38
    // overflows, and the colour stays.
    QTest::newRow("distance overflows") << "0"
                                        << "0"
                                        << "-3e38" << true;
}

// Either overflow stores the reading but raises the no-data message, leaves colour and status
// unchanged, and keeps continuous reading on, unlike a successful single read.
void TestReadout::displayOverflowEndsTheDisplay()
{
    QFETCH(QString, offset);
    QFETCH(QString, displayOffset);
    QFETCH(QString, setpoint);
    QFETCH(bool, positionShown);

    WindowFixture f;
    f.preset(QStringLiteral("Offset"), offset);
    f.preset(QStringLiteral("DisplayOffset"), displayOffset);
    f.preset(QStringLiteral("Setpoint1"), setpoint);
    f.open();
    // On, so the test can see that an overflowing single read does not turn it off.
    f.ui().cmdContinuous->click();
    const QString boxBefore = f.ui().txtFocusPosition->text();
    const QString statusBefore = f.ui().lblStat->text();
    const QColor colourBefore = setpointBackground(f);

    readFocus(f, "3e38");
    QCOMPARE(f.messageTexts(), QStringList{kNoData});
    QCOMPARE(f.state().FocusPos, 3e38f);
    QCOMPARE(f.ui().txtFocusPosition->text(), positionShown ? textforms::formatFixed4(3e38f) : boxBefore);
    QCOMPARE(setpointBackground(f), colourBefore);
    QCOMPARE(f.ui().lblStat->text(), statusBefore);
    QVERIFY(f.state().Continuous);

    tickWith(f, "3e38");
    // The tick adds no second message and leaves the status line as it was.
    QCOMPARE(f.messageTexts().size(), 1);
    QCOMPARE(f.ui().lblStat->text(), statusBefore);
}

void TestReadout::continuousReadingTicksAtThePollTime()
{
    // Shorter than a stored poll time can be (that is held to 200 ... 1000),
    // to keep the test short: set as the entry's handlers could not.
    constexpr int period = 20;
    WindowFixture f;
    f.open();
    // Set directly on the state; the timer takes it only at the next switch-on, as the later steps
    // show.
    f.state().PollTime = period;
    // Before the first switch-on the timer is enabled with no period.
    QVERIFY(f.ui().tmrRead->isEnabled());
    // Enabled with interval 0, yet noReadingFor proves no reading is taken over 100 ms.
    QCOMPARE(f.ui().tmrRead->interval(), 0);
    QVERIFY(noReadingFor(f, 5 * period));
    QCOMPARE(f.ui().cmdContinuous->text(), kReadContinuously);

    f.fake().setReading("2.5000");
    f.fake().clearCalls();
    f.ui().cmdContinuous->click();
    QCOMPARE(f.ui().cmdContinuous->text(), kStopReadout);
    QVERIFY(f.state().Continuous);
    QCOMPARE(f.ui().tmrRead->interval(), period);

    QElapsedTimer clock;
    clock.start();
    // Generous timeout so a slow machine does not fail; only the upper bound on the count is
    // tight.
    QTRY_VERIFY_WITH_TIMEOUT(readingCalls(f) >= 5, 10000);
    const int ticks = readingCalls(f);
    // A coarse timer may fire up to 5 % early; never much faster than that.
    QVERIFY2(ticks <= clock.elapsed() / (period * 0.9) + 2, qPrintable(QString::number(ticks)));
    QCOMPARE(f.ui().txtFocusPosition->text(), QStringLiteral("2.5000"));

    // A new poll time leaves the running period alone until the next switch-on.
    f.ui().txtPollTime->setText(QStringLiteral("200"));
    f.window().readoutEntry().txtPollTime_KeyPress(13);
    // Enter stores the poll time at once, even while reading continues.
    QCOMPARE(f.state().PollTime, std::int16_t(200));
    f.fake().clearCalls();
    QTRY_VERIFY_WITH_TIMEOUT(readingCalls(f) >= 3, 10000);
    // Three more readings later the timer still runs at 20 ms.
    QCOMPARE(f.ui().tmrRead->interval(), period);

    f.ui().cmdContinuous->click();
    QCOMPARE(f.ui().cmdContinuous->text(), kReadContinuously);
    QVERIFY(!f.state().Continuous);
    QVERIFY(noReadingFor(f, 5 * period));
    f.ui().cmdContinuous->click();
    // Switching on again picks up the stored 200 ms.
    QCOMPARE(f.ui().tmrRead->interval(), 200);
    f.fake().clearCalls();
    clock.restart();
    QTRY_VERIFY_WITH_TIMEOUT(readingCalls(f) >= 2, 10000);
    // One tick of slack here: at 200 ms a single early firing is the most the window allows.
    QVERIFY(readingCalls(f) <= clock.elapsed() / (200 * 0.9) + 1);
}

// A first good read puts 1.0000 in the box so that failing ticks can be seen to leave it there.
void TestReadout::continuousReadingSurvivesFailedTicks()
{
    WindowFixture f;
    f.preset(QStringLiteral("PollTime"), QStringLiteral("10"));
    f.open();
    readFocus(f, "1.0000");
    f.fake().setReading("XXXXXXX");
    f.fake().clearCalls();
    f.ui().cmdContinuous->click();
    QTRY_VERIFY_WITH_TIMEOUT(readingCalls(f) >= 3, 10000);
    QVERIFY(f.state().Continuous);
    // Failed ticks keep the timer going.
    f.fake().clearCalls();
    QTRY_VERIFY_WITH_TIMEOUT(readingCalls(f) >= 1, 10000);
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(f.ui().txtFocusPosition->text(), QStringLiteral("1.0000"));

    // The next good tick shows its reading.
    f.fake().setReading("1.5000");
    QTRY_COMPARE_WITH_TIMEOUT(f.ui().txtFocusPosition->text(), QStringLiteral("1.5000"), 10000);
    // Turned off so the timer stops before the fixture goes out of scope.
    f.ui().cmdContinuous->click();
}

void TestReadout::offsetDisplayShowsFromTheLocalZero()
{
    // With offset 0.25, setpoint 1.5 displays as 1.5 - 0.25 = 1.2500, while colours still compare
    // the absolute reading with the absolute setpoint.
    WindowFixture f;
    f.preset(QStringLiteral("Offset"), QStringLiteral("0.25"));
    f.preset(QStringLiteral("Setpoint1"), QStringLiteral("1.5"));
    f.open();
    QCOMPARE(f.ui().txtFocusPosition->text(), QString());

    // Turning the display on rewrites the setpoints at once, without waiting for a reading.
    f.ui().chkOffset->setChecked(true);
    // Nothing read yet: no position to show from the zero.
    QCOMPARE(f.ui().txtFocusPosition->text(), QString());
    // Every setpoint with a position is rewritten; one never set keeps its
    // "Setpoint N".
    QCOMPARE(f.state().SetpointText[1], QStringLiteral("1.2500"));
    QCOMPARE(f.state().SetpointText[7], QStringLiteral("Setpoint 7"));
    QCOMPARE(f.ui().txtSP->text(), QStringLiteral("1.2500"));

    readFocus(f, "1.5");
    QCOMPARE(f.ui().txtFocusPosition->text(), QStringLiteral("1.2500"));
    // The status keeps the raw, absolute text, not the offset one.
    QCOMPARE(f.ui().lblStat->text(), kStatus + QStringLiteral("1.5"));
    QCOMPARE(setpointBackground(f), kPureGreen); // 1.5 against the absolute setpoint 1.5

    f.ui().chkOffset->setChecked(false);
    // Turning the display off restores the absolute position 1.5 in four decimals.
    QCOMPARE(f.ui().txtFocusPosition->text(), QStringLiteral("1.5000"));
    QCOMPARE(f.state().SetpointText[1], QStringLiteral("1.5000"));
    QCOMPARE(f.state().SetpointText[7], QStringLiteral("Setpoint 7"));
}

void TestReadout::setZeroWaitsForTheNextDisplay()
{
    // Set Zero stores the last reading as Offset but redraws nothing; the new zero shows only at
    // the next display.
    WindowFixture f;
    f.open();
    readFocus(f, "1.2345");
    f.ui().cmdZero->click();
    QCOMPARE(f.state().Offset, 1.2345f);
    QCOMPARE(f.ui().txtFocusPosition->text(), QStringLiteral("1.2345"));

    f.ui().chkOffset->setChecked(true);
    QCOMPARE(f.ui().txtFocusPosition->text(), QStringLiteral("0.0000"));
    // Setpoint 1 was never set, so it keeps its label even with the display on.
    QCOMPARE(f.ui().txtSP->text(), QStringLiteral("Setpoint 1"));

    // With the display on, Set Zero again changes nothing shown either.
    readFocus(f, "2.0000");
    // 2.0000 - 1.2345 = 0.7655, from the zero set earlier.
    QCOMPARE(f.ui().txtFocusPosition->text(), QStringLiteral("0.7655"));
    f.ui().cmdZero->click();
    // Offset is now 2.0, yet the box keeps 0.7655 until the next reading, which gives 0.0000.
    QCOMPARE(f.ui().txtFocusPosition->text(), QStringLiteral("0.7655"));
    readFocus(f, "2.0000");
    QCOMPARE(f.ui().txtFocusPosition->text(), QStringLiteral("0.0000"));
}

// Only a position that was read becomes the local zero: not the 0 before the
// first reading, not the stand-in of a failed one.
void TestReadout::setZeroNeedsAReading()
{
    WindowFixture f;
    f.preset(QStringLiteral("Offset"), QStringLiteral("0.5"));
    f.open();
    // Before any reading, Set Zero leaves the loaded offset 0.5 alone.
    f.ui().cmdZero->click();
    QCOMPARE(f.state().Offset, 0.5f);
    readFocus(f, "1.2345");
    // The failed read's no-data message is cleared next, so the one message counted is Set Zero's
    // refusal.
    readFocus(f, "XXXXXXX");
    f.clearMessages();
    f.ui().cmdZero->click();
    QCOMPARE(f.state().Offset, 0.5f);
    // Nothing is written back to the stored settings either.
    QCOMPARE(f.stored(QStringLiteral("Offset")), QStringLiteral("0.5"));
    QCOMPARE(f.messageTexts().size(), 1);
    QVERIFY(f.messageTexts().first().startsWith(QStringLiteral("No focus position has been read")));
}

void TestReadout::startupRestoresTheOffsetDisplay_data()
{
    QTest::addColumn<QString>("displayOffset");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("setpointShown");

    // Before the first reading the box shows nothing either way: a position
    // made from no reading is none.
    QTest::newRow("off") << "0" << QString() << "Setpoint 1";
    QTest::newRow("on") << "1" << QString() << "Setpoint 1";
    QTest::newRow("grey") << "2" << QString() << "Setpoint 1";
}

// The status shows the adapter found and no reading, whichever display mode was stored.
void TestReadout::startupRestoresTheOffsetDisplay()
{
    QFETCH(QString, displayOffset);
    QFETCH(QString, shown);
    QFETCH(QString, setpointShown);

    WindowFixture f;
    f.preset(QStringLiteral("Offset"), QStringLiteral("0.5"));
    f.preset(QStringLiteral("DisplayOffset"), displayOffset);
    f.open();
    QCOMPARE(f.ui().txtFocusPosition->text(), shown);
    QCOMPARE(f.ui().txtSP->text(), setpointShown);
    QCOMPARE(f.ui().lblStat->text(), QStringLiteral("Status: Zelcor adapter found"));
}

void TestReadout::readingsUseAPointInAnyLocale()
{
    // German default locale, whose decimal separator is a comma.
    DefaultLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    WindowFixture f;
    f.open();
    readFocus(f, "1.2345");
    QCOMPARE(f.state().FocusPos, 1.2345f);
    // The box follows the locale's comma, while parsing and the status line keep the instrument's
    // point.
    QCOMPARE(f.ui().txtFocusPosition->text(), QStringLiteral("1,2345"));
    QCOMPARE(f.ui().lblStat->text(), kStatus + QStringLiteral("1.2345"));
    QVERIFY(f.messages().isEmpty());

    // The instrument never sends a comma: such a text is garbage.
    readFocus(f, "1,5");
    // A comma reading is rejected like any garbage: message raised, position unchanged.
    QCOMPARE(f.messageTexts(), QStringList{kNoData});
    QCOMPARE(f.state().FocusPos, 1.2345f);
}

QTEST_MAIN(TestReadout)
#include "test_readout.moc"
