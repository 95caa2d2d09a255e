// The main window's Load and Unload steps: what is read, sent to the adapter
// and stored, in which order, and how a damaged store or a missing adapter is
// survived.
#include "support/ReadoutSteps.h"
#include "support/WindowFixture.h"
#include "window/app/ProcessEnd.h"
#include "window/form/Controls.h"
#include "window/settings/Keys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>

// Each test presets stored keys through WindowFixture, opens and closes the window, then checks
// what was shown, what the fake adapter was called with, and what was stored.
class LifecycleTest : public QObject {
    Q_OBJECT
private slots:
    void firstRunShowsAndStoresTheDefaults();
    void secondRunReadsBackWhatTheFirstStored();
    void adapterAbsentWarnsAndLeavesAdapterSettingsAlone();
    void loadSendsSpeedAndFrequencyInOrder_data();
    void loadSendsSpeedAndFrequencyInOrder();
    void unloadSwitchesOffClosesAndStores();
    void motorIsSwitchedOffAfterAFailedCommand();
    void aRefusedOffIsRetriedThenReported_data();
    void aRefusedOffIsRetriedThenReported();
    void aRefusedOffKeepsTheWindowOpenOnce_data();
    void aRefusedOffKeepsTheWindowOpenOnce();
    void storedValuesAreConverted_data();
    void storedValuesAreConverted();
    void numbersComeBackInTheUserLocale_data();
    void numbersComeBackInTheUserLocale();
    void corruptValuesKeepTheirDefaultsAndSpareTheRest_data();
    void corruptValuesKeepTheirDefaultsAndSpareTheRest();
    void settingsMeanTheSameInEveryLocale_data();
    void settingsMeanTheSameInEveryLocale();
    void anUnclosedSectionIsSetAsideBesideEarlierBackups();
    void unreadableStoreStillSwitchesOffAndEnds();
    void readsAndWritesRunInTheirOrder();
    void geometryBoundsAreInclusive_data();
    void geometryBoundsAreInclusive();
    void geometryOutsideSixteenBitsIsClamped();
    void titleAndHiddenButtons();
};

void LifecycleTest::firstRunShowsAndStoresTheDefaults()
{
    WindowFixture f;
    f.open();
    Controls &ui = f.ui();
    // A first run with nothing stored shows these defaults, and the adapter is found because the
    // fake answers Zelcor_Open.
    QCOMPARE(ui.txtPollTime->text(), QStringLiteral("1000"));
    QCOMPARE(ui.txtGreen->text(), QStringLiteral("0.0003"));
    QCOMPARE(ui.txtYellow->text(), QStringLiteral("0.0100"));
    QCOMPARE(ui.txtSP->text(), QStringLiteral("Setpoint 1"));
    QCOMPARE(ui.txtSPNote->text(), QStringLiteral("Note 1"));
    QCOMPARE(ui.lblStat->text(), QStringLiteral("Status: Zelcor adapter found"));
    QVERIFY(f.messages().isEmpty());

    f.close();
    // A normal close ends the process; processEnded is what tells it from a close that keeps the
    // window open.
    QVERIFY(f.processEnded());
    // Sorting both lists compares only which keys are written; the order of writing is checked in
    // readsAndWritesRunInTheirOrder.
    QStringList expected = {"Top",        "Left",      "Width",      "Height",        "PollTime",
                            "GreenTol",   "YellowTol", "Offset",     "DisplayOffset", "NightVision",
                            "HiSpeed",    "LoSpeed",   "HSBacklash", "LSBacklash",    "Direction",
                            "Calibrated", "PulseTime", "MotorSpeed", "PWMFreq"};
    for (int n = 1; n <= 10; ++n)
        expected << keys::setpoint(n) << keys::note(n);
    QStringList keysStored = f.storedKeys();
    keysStored.sort();
    expected.sort();
    QCOMPARE(keysStored, expected);

    // YellowTol is stored as "0.01" although the box shows "0.0100": the box pads to four decimals
    // and the store does not. Flags are written as "True" and "False".
    const QList<QPair<QString, QString>> values = {
        {"PollTime", "1000"},   {"GreenTol", "0.0003"}, {"YellowTol", "0.01"}, {"Offset", "0"},
        {"DisplayOffset", "0"}, {"NightVision", "0"},   {"HiSpeed", "0"},      {"LoSpeed", "0"},
        {"HSBacklash", "0"},    {"LSBacklash", "0"},    {"Direction", "True"}, {"Calibrated", "False"},
        {"PulseTime", "1000"},  {"MotorSpeed", "255"},  {"PWMFreq", "16x"},    {"Setpoint7", "Setpoint 7"},
        {"Note10", "Note 10"}};
    for (const auto &[key, value] : values)
        QCOMPARE(f.stored(key), value);
    // The first run's height is the design's outer height.
    QCOMPARE(f.stored("Height"), QStringLiteral("1875"));
}

void LifecycleTest::secondRunReadsBackWhatTheFirstStored()
{
    WindowFixture f;
    // The note holds characters an INI file treats specially (=, ;, #, comma, quotes) and
    // non-ASCII letters; it must come back unchanged.
    f.preset("Note3", "a=b; #c, \"d\" \u00e9\u00df");
    f.preset("Setpoint2", "12.3456");
    f.preset("PollTime", "500");
    f.preset("HSBacklash", "-7");
    f.open();
    f.close();
    // Snapshot of the User group after the first close, to compare against the second.
    QSettings first(f.iniPath(), QSettings::IniFormat);
    first.beginGroup("User");
    QMap<QString, QString> before;
    for (const QString &k : first.childKeys())
        before[k] = first.value(k).toString();

    // A second open and close must write every key back exactly as the first close left it.
    f.open();
    f.close();
    QSettings second(f.iniPath(), QSettings::IniFormat);
    second.beginGroup("User");
    for (const QString &k : second.childKeys())
        QCOMPARE(second.value(k).toString(), before.value(k));
    QCOMPARE(before.value("Note3"), QStringLiteral("a=b; #c, \"d\" \u00e9\u00df"));
    QCOMPARE(before.value("PollTime"), QStringLiteral("500"));
}

void LifecycleTest::adapterAbsentWarnsAndLeavesAdapterSettingsAlone()
{
    WindowFixture f;
    // Zelcor_Open answering 0 means no adapter: nothing else is sent to it, and its sliders keep
    // their defaults instead of the presets.
    f.fake().setResult("Zelcor_Open", 0);
    f.preset("PulseTime", "250");
    f.preset("MotorSpeed", "100");
    f.preset("PWMFreq", "4x");
    f.open();
    QCOMPARE(f.messages().size(), 1);
    // The design's text, then the cause on a line of its own.
    const QStringList lines = f.messages().first().first.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0],
             QStringLiteral("Error initializing the Zelcor adapter! Make sure it is connected and try again"));
    QVERIFY2(lines[1].contains(QStringLiteral("did not answer")), qPrintable(lines[1]));
    QCOMPARE(f.messages().first().second, QStringLiteral("Nelvaris"));
    QCOMPARE(f.ui().lblStat->text(), QStringLiteral("Status: Readout Not Connected"));
    QCOMPARE(f.fake().calls(), QStringList{"Zelcor_Open"});
    QCOMPARE(f.ui().sldTime->value(), 1000);
    QCOMPARE(f.ui().sldSpeed->value(), 255);
    QVERIFY(f.ui().optFreq16x->isChecked());
    // pwmfreq stays empty because the stored frequency is never read into the state without an
    // adapter.
    QVERIFY(f.state().pwmfreq.isEmpty());

    f.fake().clearCalls();
    f.close();
    // Without an adapter the close sends nothing, and the three adapter keys keep their preset
    // values rather than the defaults on screen; PollTime is still written.
    QVERIFY(f.fake().calls().isEmpty());
    QCOMPARE(f.stored("PulseTime"), QStringLiteral("250"));
    QCOMPARE(f.stored("MotorSpeed"), QStringLiteral("100"));
    QCOMPARE(f.stored("PWMFreq"), QStringLiteral("4x"));
    QCOMPARE(f.stored("PollTime"), QStringLiteral("1000"));
}

void LifecycleTest::loadSendsSpeedAndFrequencyInOrder_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("expectedCalls");
    QTest::addColumn<QString>("selected");
    // Every row opens with these three calls; the frequency codes follow: 16x gives 3, 4x gives 2
    // and 1x gives 1.
    const QStringList opened = {"Zelcor_Open", "Zelcor_Reset", "Zelcor_FocuserSpeed(255)"};
    // Selecting an option that was not selected raises its handler, which
    // sends the code once before the Load step sends it again.
    QTest::newRow("16x") << "16x" << opened + QStringList{"Zelcor_PWMFreq(3)"} << "optFreq16x";
    QTest::newRow("4x") << "4x" << opened + QStringList{"Zelcor_PWMFreq(2)", "Zelcor_PWMFreq(2)"} << "optFreq4x";
    QTest::newRow("1x") << "1x" << opened + QStringList{"Zelcor_PWMFreq(1)", "Zelcor_PWMFreq(1)"} << "optFreq1x";
    // Texts other than the exact "16x", "4x" and "1x" fall back to 16x. That option is already
    // selected, so no handler runs and the code is sent only once.
    QTest::newRow("1X capital") << "1X" << opened + QStringList{"Zelcor_PWMFreq(3)"} << "optFreq16x";
    QTest::newRow("8x") << "8x" << opened + QStringList{"Zelcor_PWMFreq(3)"} << "optFreq16x";
}

void LifecycleTest::loadSendsSpeedAndFrequencyInOrder()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, expectedCalls);
    QFETCH(QString, selected);
    WindowFixture f;
    f.preset("PWMFreq", stored);
    f.open();
    QCOMPARE(f.fake().calls(), expectedCalls);
    QVERIFY(f.window().findChild<QRadioButton *>(selected)->isChecked());
    // The state keeps the stored text as it was, even "1X" or "8x"; only the close replaces it.
    QCOMPARE(f.state().pwmfreq, stored);
    f.close();
    // Whatever was stored, the next run finds the text of the selected option.
    QCOMPARE(f.stored("PWMFreq"), f.window().findChild<QRadioButton *>(selected)->text());
}

void LifecycleTest::unloadSwitchesOffClosesAndStores()
{
    WindowFixture f;
    f.preset("MotorSpeed", "200");
    f.open();
    // mid(2) skips Open and Reset. Speed 200 is sent twice here, where the default 255 is sent
    // only once in loadSendsSpeedAndFrequencyInOrder.
    QCOMPARE(f.fake().calls().mid(2),
             (QStringList{"Zelcor_FocuserSpeed(200)", "Zelcor_FocuserSpeed(200)", "Zelcor_PWMFreq(3)"}));
    f.fake().clearCalls();
    // Off and red are sent whatever they answer (a refused off is tried
    // again), and the adapter is closed.
    f.fake().queueResults("Zelcor_FocuserOff", {0});
    f.fake().setResult("Zelcor_LEDRed", 0);
    f.close();
    QCOMPARE(f.fake().calls(),
             (QStringList{"Zelcor_FocuserOff", "Zelcor_FocuserOff", "Zelcor_LEDRed", "Zelcor_Close"}));
    // The close leaves the window marked as not connected.
    QCOMPARE(f.state().ZelcorConnected, 0);
    QCOMPARE(f.stored("MotorSpeed"), QStringLiteral("200"));
    QVERIFY(f.processEnded());
}

void LifecycleTest::motorIsSwitchedOffAfterAFailedCommand()
{
    WindowFixture f;
    f.preset("PulseTime", "250");
    f.open();
    // The motor starts, but the LED command fails: not connected any more.
    f.fake().queueResults("Zelcor_LEDGreen", {0});
    f.ui().cmdMotorReverse->click();
    QCOMPARE(f.state().ZelcorConnected, 0);
    f.fake().clearCalls();
    f.close();
    // Even when not connected, the close sends off, red and close. A single off is sent, since
    // that off is not refused.
    QCOMPARE(f.fake().calls(), (QStringList{"Zelcor_FocuserOff", "Zelcor_LEDRed", "Zelcor_Close"}));
    // Stored as for any close without a connection.
    QCOMPARE(f.stored("PulseTime"), QStringLiteral("250"));
}

void LifecycleTest::aRefusedOffIsRetriedThenReported_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QList<int>>("offResults");
    QTest::addColumn<int>("offsSent");
    QTest::addColumn<int>("exitStatus");

    for (const bool connected : {true, false}) {
        const char *state = connected ? "connected" : "after a failed command";
        // One refusal costs one retry, giving two offs. Three refusals followed by an answer give
        // four offs, which is the most a close sends.
        QTest::addRow("%s, first off refused", state) << connected << QList<int>{0} << 2 << 0;
        QTest::addRow("%s, last retry answers", state) << connected << QList<int>{0, 0, 0} << 4 << 0;
    }
    // Nothing runs: the close goes ahead and says what failed. With the
    // motor running, see aRefusedOffKeepsTheWindowOpenOnce.
    QTest::addRow("connected, every off refused") << true << QList<int>{0, 0, 0, 0} << 4 << 1;
}

void LifecycleTest::aRefusedOffIsRetriedThenReported()
{
    QFETCH(bool, connected);
    QFETCH(QList<int>, offResults);
    QFETCH(int, offsSent);
    QFETCH(int, exitStatus);

    WindowFixture f;
    f.open();
    if (!connected) {
        f.fake().queueResults("Zelcor_LEDGreen", {0});
        f.ui().cmdMotorReverse->click();
        QCOMPARE(f.state().ZelcorConnected, 0);
    }
    // queueResults takes 16-bit answers, so the row's ints are narrowed first.
    QList<std::int16_t> results;
    for (int r : offResults)
        results << std::int16_t(r);
    f.fake().queueResults("Zelcor_FocuserOff", results);
    f.fake().clearCalls();
    if (exitStatus != 0)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("motor could not be switched off"));

    f.close();

    // Builds offsSent copies of the off call, followed by the two calls every close sends.
    QStringList expected(offsSent, QStringLiteral("Zelcor_FocuserOff"));
    expected << "Zelcor_LEDRed"
             << "Zelcor_Close";
    QCOMPARE(f.fake().calls(), expected);
    QVERIFY(f.processEnded());
    QCOMPARE(f.exitStatus(), exitStatus);
}

void LifecycleTest::aRefusedOffKeepsTheWindowOpenOnce_data()
{
    QTest::addColumn<bool>("signalled");    // ended as a signal ends it
    QTest::addColumn<bool>("offComesBack"); // the adapter takes an off before the second close
    QTest::addRow("closed twice, the off taken meanwhile") << false << true;
    QTest::addRow("closed twice, refused for good") << false << false;
    QTest::addRow("ended by a signal") << true << false;
}

void LifecycleTest::aRefusedOffKeepsTheWindowOpenOnce()
{
    QFETCH(bool, signalled);
    QFETCH(bool, offComesBack);

    WindowFixture f;
    f.open();
    // Here the motor is running when every off is refused, and that is what keeps the first close
    // from ending the process.
    f.ui().cmdMotorReverse->click();
    f.fake().setResult("Zelcor_FocuserOff", 0);
    f.fake().clearCalls();
    // Counts the offs sent since the calls were last cleared.
    const auto offs = [&f] { return f.fake().calls().count(QStringLiteral("Zelcor_FocuserOff")); };
    const QRegularExpression told("motor could not be switched off");

    if (signalled) {
        QTest::ignoreMessage(QtCriticalMsg, told);
        // The ending path taken for a signal does not wait: it shows no message, closes the
        // adapter and ends with kExitMotorNotOff.
        f.window().closeForEnding();
        QVERIFY(f.messages().isEmpty());
        QVERIFY(f.processEnded());
        QCOMPARE(f.exitStatus(), kExitMotorNotOff);
        QVERIFY(f.fake().calls().contains(QStringLiteral("Zelcor_Close")));
        return;
    }

    f.close();
    QVERIFY(!f.processEnded());
    QCOMPARE(f.messageTexts().size(), 1);
    QVERIFY(f.messageTexts().first().contains(told));
    // The window stays open with the adapter still open, yet it is marked as not connected.
    QVERIFY(!f.fake().calls().contains(QStringLiteral("Zelcor_Close")));
    QCOMPARE(f.state().ZelcorConnected, 0);
    // While the window stays, the off is sent again and again.
    const qsizetype offsWhenTold = offs();
    // QTRY_VERIFY runs the event loop until at least two more offs have gone out, proving the
    // retries continue while the window is open.
    QTRY_VERIFY(offs() > offsWhenTold + 1);
    if (offComesBack) {
        f.fake().setResult("Zelcor_FocuserOff", 1);
        // Once an off is taken the refusal clears, so the second close is an ordinary one.
        QTRY_VERIFY(!f.window().adapter().offRefused());
        f.fake().clearCalls();
    } else {
        QTest::ignoreMessage(QtCriticalMsg, told);
    }

    f.close();
    QVERIFY(f.processEnded());
    QCOMPARE(f.exitStatus(), offComesBack ? 0 : kExitMotorNotOff);
    // The second close shows no further message, whichever way it ends.
    QCOMPARE(f.messageTexts().size(), 1); // told once
    if (offComesBack)
        QCOMPARE(f.fake().calls(), (QStringList{"Zelcor_FocuserOff", "Zelcor_LEDRed", "Zelcor_Close"}));
    else
        QVERIFY(f.fake().calls().contains(QStringLiteral("Zelcor_Close")));
}

void LifecycleTest::storedValuesAreConverted_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("storedAgain");
    // Half values round to the even neighbour: 200.5 gives 200 and 201.5 gives 202, and for
    // backlash 2.5 gives 2 and 3.5 gives 4.
    QTest::newRow("poll half down") << "PollTime"
                                    << "200.5"
                                    << "200";
    QTest::newRow("poll half up") << "PollTime"
                                  << "201.5"
                                  << "202";
    // Held to the range the poll time's arrows allow.
    QTest::newRow("poll beyond range held") << "PollTime"
                                            << "5000"
                                            << "1000";
    // A poll time of 0 comes back as 200 and one of 5000 as 1000.
    QTest::newRow("poll zero held") << "PollTime"
                                    << "0"
                                    << "200";
    QTest::newRow("poll not a number") << "PollTime"
                                       << "abc"
                                       << "1000";
    QTest::newRow("poll beyond 16 bits") << "PollTime"
                                         << "40000"
                                         << "1000";
    QTest::newRow("backlash half down") << "HSBacklash"
                                        << "2.5"
                                        << "2";
    QTest::newRow("backlash half up") << "HSBacklash"
                                      << "3.5"
                                      << "4";
    QTest::newRow("direction false") << "Direction"
                                     << "False"
                                     << "False";
    QTest::newRow("direction number") << "Direction"
                                      << "0"
                                      << "False";
    // A text that is neither a flag nor a number leaves the zero-filled value.
    QTest::newRow("direction garbage") << "Direction"
                                       << "maybe"
                                       << "False";
    // A nonzero number reads as true, so -1 becomes "True".
    QTest::newRow("calibrated number") << "Calibrated"
                                       << "-1"
                                       << "True";
    // Flags are "True" and "False" exactly; other spellings leave the value
    // as it was before the read (false).
    QTest::newRow("direction lower case") << "Direction"
                                          << "true"
                                          << "False";
    QTest::newRow("calibrated capitals") << "Calibrated"
                                         << "TRUE"
                                         << "False";
    QTest::newRow("empty note stays empty") << "Note3"
                                            << ""
                                            << "";
    QTest::newRow("pulse time") << "PulseTime"
                                << "250"
                                << "250";
    QTest::newRow("pulse time out of range") << "PulseTime"
                                             << "5000"
                                             << "1000";
    // Pulse time and motor speed are held too: 5000 becomes 1000, and 300 becomes the slider's
    // 255.
    QTest::newRow("speed out of range") << "MotorSpeed"
                                        << "300"
                                        << "255";
    // A check value of 7 is refused and becomes 0, while NightVision's 2 is kept as it was given.
    QTest::newRow("check value refused") << "DisplayOffset"
                                         << "7"
                                         << "0";
    QTest::newRow("check grey") << "NightVision"
                                << "2"
                                << "2";
}

void LifecycleTest::storedValuesAreConverted()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, storedAgain);
    WindowFixture f;
    // The value round-trips through a full open and close, then is read back from the store.
    f.preset(key, text);
    f.open();
    f.close();
    QCOMPARE(f.stored(key), storedAgain);
}

void LifecycleTest::numbersComeBackInTheUserLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("Egyptian Arabic") << QLocale(QLocale::Arabic, QLocale::Egypt);
    QTest::newRow("Hindi") << QLocale(QLocale::Hindi, QLocale::India);
}

void LifecycleTest::numbersComeBackInTheUserLocale()
{
    QFETCH(QLocale, locale);
    // The user locale is set for the whole run, writing as well as reading.
    DefaultLocaleScope userLocale(locale);
    WindowFixture f;
    f.open();
    FormState &s = f.state();
    // 12345678 kept to seven significant digits reads back as 12345680, as the check after
    // reopening shows.
    s.Offset = 12345678.0f; // needs eight digits: seven are kept
    s.GreenTol = 1e-5f;
    s.YellowTol = 100.0f;
    s.HiSpeed = 5e-5f;
    s.LoSpeed = -1234.567f;
    s.PollTime = 500;
    s.HSBacklash = -7;
    f.close();
    // Even values as small as 1e-5 or 5e-5 must be written without an exponent in any of these
    // locales.
    for (const char *key : {"Offset", "GreenTol", "YellowTol", "HiSpeed", "LoSpeed"}) {
        const QString text = f.stored(key);
        QVERIFY2(!text.contains(locale.exponential(), Qt::CaseInsensitive)
                     && !text.contains(QLatin1Char('e'), Qt::CaseInsensitive),
                 qPrintable(QStringLiteral("%1=%2").arg(key, text)));
    }

    f.reopen();
    QCOMPARE(double(f.state().Offset), 12345680.0);
    QCOMPARE(double(f.state().GreenTol), double(1e-5f));
    QCOMPARE(double(f.state().YellowTol), double(100.0f));
    QCOMPARE(double(f.state().HiSpeed), double(5e-5f));
    QCOMPARE(double(f.state().LoSpeed), double(-1234.567f));
    QCOMPARE(f.state().PollTime, std::int16_t(500));
    QCOMPARE(f.state().HSBacklash, -7);
}

void LifecycleTest::corruptValuesKeepTheirDefaultsAndSpareTheRest_data()
{
    QTest::addColumn<QString>("iniText");
    QTest::addColumn<bool>("unparsable");
    // These values fail to convert, but the file still parses, so no backup is made.
    QTest::newRow("garbage numbers") << "[User]\nTop=up\nLeft=\nWidth=wide\nHeight=1e99\nPollTime=x\n"
                                        "GreenTol=green\nOffset=--1\nHiSpeed=fast\nNote2=kept note\n"
                                     << false;
    QTest::newRow("binary junk") << QString::fromLatin1("[User]\nNote2=kept note\n\x01\x02=\xff\xfe\n[[[\n=\n") << true;
    QTest::newRow("wrong group") << "[Other]\nPollTime=300\n[User]\nNote2=kept note\n" << false;
    // Found by QSettings only when the section is first read.
    QTest::newRow("line without equals sign") << "[User]\nNote2=kept note\nPollTime 300\n[\u00ef\u00bf\u00bd]\nA=1\n"
                                              << true;
}

void LifecycleTest::corruptValuesKeepTheirDefaultsAndSpareTheRest()
{
    QFETCH(QString, iniText);
    QFETCH(bool, unparsable);
    WindowFixture f;
    QFile file(f.iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Written as Latin-1 so each escape such as \xff lands in the file as one raw byte.
    file.write(iniText.toLatin1());
    file.close();
    if (unparsable)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is damaged; kept as")));
    // Fails the test on any "could not be saved" warning: the rewrite after damage has to succeed.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("could not be saved")));
    f.open();
    // A value that does not convert keeps what the window held before the
    // read: the poll time's 1000, zero for the other numbers.
    QCOMPARE(f.state().PollTime, qint16(1000));
    QCOMPARE(f.state().Offset, 0.0f);
    QCOMPARE(f.state().SetpointNote[2], QStringLiteral("kept note"));
    // A note changed during this run must be written alongside the one kept from the damaged file.
    f.state().SetpointNote[5] = QStringLiteral("written this run");
    f.close();
    QCOMPARE(f.stored("Note2"), QStringLiteral("kept note"));
    QCOMPARE(f.stored("Note5"), QStringLiteral("written this run"));
    QCOMPARE(f.stored("PollTime"), QStringLiteral("1000"));
    // "Top=up" does not convert, so a nonnegative integer is written in its place.
    QVERIFY(f.stored("Top").toInt() >= 0);
    // A file the store could not parse is kept aside, not overwritten, and
    // what is written instead holds nothing of its damage.
    QCOMPARE(QFile::exists(f.iniPath() + ".damaged"), unparsable);
    if (unparsable) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // Exactly one '[' means only the [User] section was written, with nothing copied from the
        // damaged text.
        QVERIFY2(written.startsWith("[User]\n") && written.count('[') == 1, written.constData());
    }
}

void LifecycleTest::unreadableStoreStillSwitchesOffAndEnds()
{
    WindowFixture f;
    // A folder where the file should be: unreadable and unwritable, even for root.
    QVERIFY(QDir().mkpath(f.iniPath()));
    f.open();
    // The read fails, so the defaults stay in place.
    QCOMPARE(f.state().PollTime, qint16(1000));
    QCOMPARE(f.ui().txtSP->text(), QStringLiteral("Setpoint 1"));
    f.fake().clearCalls();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be saved")));
    f.close();
    // Even when saving fails, the adapter is switched off, set red and closed, and the process
    // ends.
    QCOMPARE(f.fake().calls(), (QStringList{"Zelcor_FocuserOff", "Zelcor_LEDRed", "Zelcor_Close"}));
    QVERIFY(f.processEnded());
}

void LifecycleTest::readsAndWritesRunInTheirOrder()
{
    WindowFixture f;
    f.open();
    f.close();
    // Prefixes each name with the operation, giving the "R name" and "W name" lines the store's
    // journal records.
    auto journal = [](const QString &op, const QStringList &names) {
        QStringList lines;
        for (const QString &n : names)
            lines << op + QLatin1Char(' ') + n;
        return lines;
    };
    QStringList setpoints;
    for (int n = 1; n <= 10; ++n)
        setpoints << keys::setpoint(n) << keys::note(n);
    const QStringList tail = {"GreenTol", "YellowTol",  "Offset",     "DisplayOffset", "NightVision", "HiSpeed",
                              "LoSpeed",  "HSBacklash", "LSBacklash", "Direction",     "Calibrated"};
    const QStringList adapter = {"PulseTime", "MotorSpeed", "PWMFreq"};
    // Reads take Width before Height and end with ShowPositioning and MotionModel. Writes take
    // Height before Width, and in this run neither of those last two keys is written.
    const QStringList expected =
        journal("R", QStringList{"Top", "Left", "Width", "Height", "PollTime"} + setpoints + tail + adapter
                         + QStringList{keys::ShowPositioning, keys::MotionModel})
        + journal("W", QStringList{"Top", "Left", "Height", "Width", "PollTime"} + setpoints + tail + adapter);
    QCOMPARE(f.store().journal(), expected);
}

void LifecycleTest::geometryBoundsAreInclusive_data()
{
    // The offscreen screen is 800 x 600 pixels: 12000 x 9000 twips.
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("top");
    QTest::addColumn<bool>("placed");
    // Twips are fifteen to a pixel here (12000 / 800). A left of exactly 12000 still counts as on
    // the screen.
    QTest::newRow("left at screen width") << "12000"
                                          << "3000" << true;
    QTest::newRow("top at screen height") << "1500"
                                          << "9000" << true;
    // A negative left or one that is not a number leaves the window where it was, though the size
    // below still applies.
    QTest::newRow("left of -1") << "-1"
                                << "3000" << false;
    QTest::newRow("not a number") << "east"
                                  << "3000" << false;
}

void LifecycleTest::geometryBoundsAreInclusive()
{
    QFETCH(QString, left);
    QFETCH(QString, top);
    QFETCH(bool, placed);
    WindowFixture f;
    f.preset("Left", left);
    f.preset("Top", top);
    f.preset("Width", "9000");
    f.preset("Height", "2400");
    OrvaneFocus &w = f.open();
    // The expected pixel position is twips / 15, so 12000 gives 800 and 9000 gives 600.
    const QPoint expected(left.toInt() / 15, top.toInt() / 15);
    QCOMPARE(w.pos() == expected, placed);
    // The size is applied independently of the position.
    QCOMPARE(w.width(), (9000 - 120) / 15);
}

void LifecycleTest::geometryOutsideSixteenBitsIsClamped()
{
    WindowFixture f;
    OrvaneFocus &w = f.open();
    // 2500 pixels is 37500 twips, beyond the signed 16-bit limit, so Left and Width are clamped to
    // 32767. A top of 10 pixels is stored as 150.
    w.move(2500, 10);
    w.resize(2500, 120);
    f.close();
    QCOMPARE(f.stored("Left"), QStringLiteral("32767"));
    QCOMPARE(f.stored("Width"), QStringLiteral("32767"));
    QCOMPARE(f.stored("Top"), QStringLiteral("150"));
}

void LifecycleTest::titleAndHiddenButtons()
{
    WindowFixture f;
    OrvaneFocus &w = f.open();
    QCOMPARE(w.windowTitle(), QStringLiteral("Nelvaris V1.1.1"));
    // Calibrate and Go To start hidden on a first run while Set stays visible, and the first
    // setpoint is selected.
    QVERIFY(f.ui().cmdCalibrate->isHidden());
    QVERIFY(f.ui().cmdGotoSP->isHidden());
    QVERIFY(!f.ui().cmdSetSP->isHidden());
    QCOMPARE(f.ui().cboSP->currentIndex(), 0);
}

void LifecycleTest::settingsMeanTheSameInEveryLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    // Each row writes every number with the same separator as this column, under a locale that may
    // not match it.
    QTest::addColumn<QString>("decimalText"); // as the file holds 0.0003
    QTest::addColumn<QString>("setpoint");
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale c = QLocale::c();
    QTest::newRow("point file, comma locale") << german << "0.0003"
                                              << "3.2406";
    QTest::newRow("comma file, point locale") << c << "0,0003"
                                              << "3,2406";
    QTest::newRow("point file, point locale") << c << "0.0003"
                                              << "3.2406";
    QTest::newRow("comma file, comma locale") << german << "0,0003"
                                              << "3,2406";
}

// Numbers written under one locale are read under another with the same
// meaning, and written back with a point, which every locale reads.
void LifecycleTest::settingsMeanTheSameInEveryLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, decimalText);
    QFETCH(QString, setpoint);
    DefaultLocaleScope scope(locale);
    // Swaps points for commas when the row's file uses commas, so all the presets in a row share
    // one separator.
    auto withSeparator = [&](QString text) { return decimalText.contains(u',') ? text.replace(u'.', u',') : text; };
    WindowFixture f;
    f.preset("GreenTol", decimalText);
    f.preset("YellowTol", withSeparator("0.01"));
    f.preset("HiSpeed", withSeparator("0.00021"));
    f.preset("Offset", withSeparator("1.5"));
    f.preset("Setpoint1", setpoint);
    f.open();

    QCOMPARE(f.state().GreenTol, 0.0003f);
    QCOMPARE(f.state().YellowTol, 0.01f);
    QCOMPARE(f.state().HiSpeed, 0.00021f);
    QCOMPARE(f.state().Offset, 1.5f);
    // Setpoint1 is read the same way, so "3,2406" under a point locale still gives 3.2406.
    QCOMPARE(f.state().SetpointPos[1], 3.2406f);
    f.close();
    // Whatever the locale or the separator that was read, every number is written back with a
    // point.
    QCOMPARE(f.stored("GreenTol"), QStringLiteral("0.0003"));
    QCOMPARE(f.stored("YellowTol"), QStringLiteral("0.01"));
    QCOMPARE(f.stored("HiSpeed"), QStringLiteral("0.00021"));
    QCOMPARE(f.stored("Offset"), QStringLiteral("1.5"));
}

// "[User" left unclosed on the first line: the file is set aside, beside
// (not over) a backup kept from an earlier damage, and a clean one begun.
void LifecycleTest::anUnclosedSectionIsSetAsideBesideEarlierBackups()
{
    WindowFixture f;
    const QByteArray damaged = "[User\nPollTime=300\nNote2=kept note\n";
    const QByteArray earlier = "an earlier damaged file\n";
    QFile backup(f.iniPath() + ".damaged");
    QVERIFY(backup.open(QIODevice::WriteOnly));
    backup.write(earlier);
    backup.close();
    QFile file(f.iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();
    // The existing .damaged file is kept, so the new backup goes to the next free name,
    // .damaged.1.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is damaged; kept as .*damaged\\.1")));

    f.open();
    f.close();

    QVERIFY(backup.open(QIODevice::ReadOnly));
    // The earlier backup is left byte for byte as it was.
    QCOMPARE(backup.readAll(), earlier);
    QFile second(f.iniPath() + ".damaged.1");
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), damaged);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().startsWith("[User]\n"), "a clean file");
    // What could be read of it was kept.
    QCOMPARE(f.state().SetpointNote[2], QStringLiteral("kept note"));
}

// QTEST_MAIN builds the application and runs each private slot; data functions expand a test into
// one run per row.
QTEST_MAIN(LifecycleTest)
#include "test_lifecycle.moc"
