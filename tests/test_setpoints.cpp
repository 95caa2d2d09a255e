// The setpoint table: select, Set, Add, Clear, and setpoints coming back
// after a restart as the same absolute positions, with the offset display on
// or off, in a comma-decimal locale and in one with its own digits.

#include "support/ReadoutSteps.h"
#include "support/WindowFixture.h"
#include "window/settings/TextForms.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include <map>

namespace {
// Expected texts come from textforms::formatFixed4, so they follow that function's rounding and
// decimal form.
QString fixed4(double value)
{
    return textforms::formatFixed4(value);
}

// Absolute positions by setpoint number; the others stand at 0.
using Positions = std::map<int, double>;

// Numbers missing from the map give 0.0, the position of a setpoint never set or cleared.
double expectedAt(const Positions &expected, int n)
{
    const auto it = expected.find(n);
    return it == expected.end() ? 0.0 : it->second;
}

// Every setpoint stands where `expected` says, to well within the four
// decimals shown.
void verifyPositions(WindowFixture &f, const Positions &expected, const char *when)
{
    // Setpoints are numbered from 1 to kSetpointCount inclusive, so index 0 is never checked.
    for (int n = 1; n <= kSetpointCount; ++n) {
        const double want = expectedAt(expected, n);
        const double have = f.state().SetpointPos[n];
        // The 1e-5 margin is well below the 0.00005 half-unit of four decimals yet allows for
        // float storage and the text round trip; the message names the moment, the setpoint and
        // both values.
        QVERIFY2(qAbs(have - want) < 1e-5,
                 qPrintable(QStringLiteral("%1: setpoint %2 at %3, expected %4").arg(when).arg(n).arg(have).arg(want)));
    }
}
} // namespace

class TestSetpoints : public QObject {
    Q_OBJECT

private slots:
    void setOrAddWithoutAReadingKeepsTheSetpoint_data();
    void setOrAddWithoutAReadingKeepsTheSetpoint();
    void setAndAddFromAReading();
    void clearShowsTheDefaultsOnReselection();
    void editedNoteIsLostOnSelection();
    void listIsNamedForAssistiveTechnology();
    void setpointSurvivesARestart();
    void changesAreSavedAtOnce_data();
    void changesAreSavedAtOnce();
    void offsetDisplayKeepsAbsolutePositions();
    void otherLocalesRoundTrip_data();
    void otherLocalesRoundTrip();
};

// Set and Add each meet five failures, ten rows in all. "none" means no reading was ever taken and
// expects one message text; the others follow a good reading with a failed one and expect the
// other.
void TestSetpoints::setOrAddWithoutAReadingKeepsTheSetpoint_data()
{
    QTest::addColumn<bool>("add");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("why");

    const QString never = QStringLiteral("No focus position has been read");
    const QString failed = QStringLiteral("The last reading of the focus position failed");
    for (const bool add : {false, true}) {
        const char *verb = add ? "add" : "set";
        QTest::addRow("%s before the first reading", verb) << add << "none" << never;
        QTest::addRow("%s after XXXXXXX", verb) << add << "read XXXXXXX" << failed;
        QTest::addRow("%s after no text at all", verb) << add << "read nothing" << failed;
        QTest::addRow("%s after a failed tick", verb) << add << "tick XXXXXXX" << failed;
        QTest::addRow("%s after a failed sample", verb) << add << "sample XXXXXXX" << failed;
    }
}

// A failed reading never becomes a setpoint: neither the stand-in 10000 of a
// failed sample nor an empty box replaces a saved one, in the window or in
// the file, and the user learns why.
void TestSetpoints::setOrAddWithoutAReadingKeepsTheSetpoint()
{
    QFETCH(bool, add);
    QFETCH(QString, failure);
    QFETCH(QString, why);

    WindowFixture f;
    f.preset(QStringLiteral("Setpoint1"), QStringLiteral("3.2406"));
    f.preset(QStringLiteral("Note1"), QStringLiteral("L filter"));
    f.open();
    // Every failure but "none" starts with a good reading of 3.1000, so Set and Add must not fall
    // back on that earlier reading.
    if (failure != QLatin1String("none")) {
        readFocus(f, "3.1000");
        // Rows whose failure ends in XXXXXXX feed that text as the reading; the others feed an
        // empty array.
        const QByteArray text = failure.endsWith(QLatin1String("XXXXXXX")) ? QByteArray("XXXXXXX") : QByteArray();
        // The failed reading arrives in one of three ways: through readFocus, through a timer
        // tick, or by setting the fake's reading and calling GetPos directly.
        if (failure.startsWith(QLatin1String("read")))
            readFocus(f, text);
        else if (failure.startsWith(QLatin1String("tick")))
            tickWith(f, text);
        else {
            f.fake().setReading(text);
            f.window().positioning().GetPos();
        }
    }
    // Cleared here so the count below holds only the message from the click.
    f.clearMessages();
    // An edited note tells Set and Add apart: Add keeps it, Set does not.
    f.ui().txtSPNote->setText(QStringLiteral("edited"));

    (add ? f.ui().cmdAddSP : f.ui().cmdSetSP)->click();

    QCOMPARE(f.state().SetpointText[1], QStringLiteral("3.2406"));
    QCOMPARE(f.ui().txtSP->text(), QStringLiteral("3.2406"));
    QCOMPARE(f.state().SetpointPos[1], 3.2406f);
    QCOMPARE(f.stored(QStringLiteral("Setpoint1")), QStringLiteral("3.2406"));
    // Add still keeps the note the user typed.
    QCOMPARE(f.state().SetpointNote[1], add ? QStringLiteral("edited") : QStringLiteral("L filter"));
    const QStringList messages = f.messageTexts();
    // Exactly one message, beginning with the reason and the setpoint it spared.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(why + QStringLiteral(", so setpoint 1 keeps its position")),
             qPrintable(messages.first()));
}

// Set copies the reading into the selected setpoint but keeps its note ("Note 2"); Add copies the
// reading and takes the typed note. Stored texts have four decimals, so -3.5 becomes "-3.5000".
void TestSetpoints::setAndAddFromAReading()
{
    WindowFixture f;
    f.open();
    readFocus(f, "1.2345");

    selectSetpoint(f, 2);
    f.ui().txtSPNote->setText(QStringLiteral("not kept by Set"));
    f.ui().cmdSetSP->click();
    QCOMPARE(f.state().SetpointText[2], QStringLiteral("1.2345"));
    QCOMPARE(f.ui().txtSP->text(), QStringLiteral("1.2345"));
    QCOMPARE(f.state().SetpointPos[2], 1.2345f);
    QCOMPARE(f.state().SetpointNote[2], QStringLiteral("Note 2"));

    readFocus(f, "-3.5");
    selectSetpoint(f, 3);
    f.ui().txtSPNote->setText(QStringLiteral("star field"));
    f.ui().cmdAddSP->click();
    QCOMPARE(f.state().SetpointText[3], QStringLiteral("-3.5000"));
    QCOMPARE(f.state().SetpointPos[3], -3.5f);
    QCOMPARE(f.state().SetpointNote[3], QStringLiteral("star field"));

    // Neither recolours the box: the colour is the last reading's, for setpoint 1.
    QCOMPARE(setpointBackground(f), normalBackground());
    // -3.5001 lies 0.0001 from setpoint 3's -3.5, inside the default green tolerance of 0.0003.
    readFocus(f, "-3.5001");
    QCOMPARE(setpointBackground(f), kPureGreen);
}

// Clear puts back the placeholder texts and position 0; the boxes show "0" and the old note until
// the setpoint is selected again, when the placeholders appear.
void TestSetpoints::clearShowsTheDefaultsOnReselection()
{
    WindowFixture f;
    f.preset(QStringLiteral("Setpoint3"), QStringLiteral("4.5"));
    f.preset(QStringLiteral("Note3"), QStringLiteral("moon"));
    f.open();
    selectSetpoint(f, 3);
    QCOMPARE(f.ui().txtSP->text(), QStringLiteral("4.5"));
    QCOMPARE(f.ui().txtSPNote->text(), QStringLiteral("moon"));
    QCOMPARE(f.state().SetpointPos[3], 4.5f);

    f.ui().cmdClearSP->click();
    QCOMPARE(f.state().SetpointNote[3], QStringLiteral("Note 3"));
    QCOMPARE(f.state().SetpointText[3], QStringLiteral("Setpoint 3"));
    QCOMPARE(f.state().SetpointPos[3], 0.0f);
    QCOMPARE(f.ui().txtSP->text(), QStringLiteral("0"));
    QCOMPARE(f.ui().txtSPNote->text(), QStringLiteral("moon"));

    // Selecting another setpoint and coming back refills both boxes from the state.
    selectSetpoint(f, 4);
    selectSetpoint(f, 3);
    QCOMPARE(f.ui().txtSP->text(), QStringLiteral("Setpoint 3"));
    QCOMPARE(f.ui().txtSPNote->text(), QStringLiteral("Note 3"));
}

// A note typed but not Added is not written to the state, so reselecting shows the stored note
// again.
void TestSetpoints::editedNoteIsLostOnSelection()
{
    WindowFixture f;
    f.open();
    QCOMPARE(f.ui().txtSPNote->text(), QStringLiteral("Note 1"));
    f.ui().txtSPNote->setText(QStringLiteral("edited"));
    selectSetpoint(f, 2);
    QCOMPARE(f.ui().txtSPNote->text(), QStringLiteral("Note 2"));
    selectSetpoint(f, 1);
    QCOMPARE(f.ui().txtSPNote->text(), QStringLiteral("Note 1"));
    QCOMPARE(f.state().SetpointNote[1], QStringLiteral("Note 1"));
}

// The combo box is named "Setpoint number" and its value is the selected number, for several
// selections. Its single child is the drop-down view, and the show-menu action opens it, changing
// the state from collapsed to expanded.
void TestSetpoints::listIsNamedForAssistiveTechnology()
{
    WindowFixture f;
    f.open();
    // What a screen reader is given: the accessibility interface, not the
    // widget's own property.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(f.ui().cboSP);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::ComboBox);
    for (int n : {1, 3, 10}) {
        selectSetpoint(f, n);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Setpoint number"));
        QCOMPARE(list->text(QAccessible::Value), QString::number(n));
    }

    // The entries are still reached through it, and it still opens.
    QCOMPARE(list->childCount(), 1);
    QAccessibleInterface *entries = list->child(0);
    QVERIFY(entries);
    QCOMPARE(entries->object(), f.ui().cboSP->view());
    QCOMPARE(list->indexOfChild(entries), 0);
    // The popup opens only for a window that is shown and exposed.
    f.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
    QVERIFY(list->actionInterface());
    QVERIFY(list->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    QVERIFY(list->state().collapsed);
    list->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(f.ui().cboSP->view()->isVisible());
    QVERIFY(list->state().expanded);
    // Hidden again so the popup does not stay open after the test.
    f.ui().cboSP->hidePopup();
}

// Set puts the 12.3456 reading into setpoint 1; Add then copies the same reading into setpoint 2
// with the note "far". After reopening, setpoints 1 and 2 stand at 12.3456 and setpoint 3 keeps
// its placeholder at 0.
void TestSetpoints::setpointSurvivesARestart()
{
    WindowFixture f;
    f.open();
    readFocus(f, "12.3456");
    f.ui().cmdSetSP->click();
    selectSetpoint(f, 2);
    f.ui().txtSPNote->setText(QStringLiteral("far"));
    f.ui().cmdAddSP->click();
    f.close();
    QCOMPARE(f.stored(QStringLiteral("Setpoint1")), QStringLiteral("12.3456"));
    QCOMPARE(f.stored(QStringLiteral("Note2")), QStringLiteral("far"));

    f.reopen();
    QCOMPARE(f.state().SetpointPos[1], 12.3456f);
    QCOMPARE(f.ui().txtSP->text(), QStringLiteral("12.3456"));
    QCOMPARE(f.state().SetpointPos[2], 12.3456f);
    QCOMPARE(f.state().SetpointNote[2], QStringLiteral("far"));
    QCOMPARE(f.state().SetpointText[3], QStringLiteral("Setpoint 3"));
    QCOMPARE(f.state().SetpointPos[3], 0.0f);

    // A second run ends with the same texts.
    f.close();
    QCOMPARE(f.stored(QStringLiteral("Setpoint1")), QStringLiteral("12.3456"));
    QCOMPARE(f.stored(QStringLiteral("Setpoint3")), QStringLiteral("Setpoint 3"));
}

void TestSetpoints::changesAreSavedAtOnce_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("displayOn");
    QTest::addColumn<QStringList>("stored"); // keys and texts in the file right after the clicks
    QTest::addColumn<double>("position1");   // setpoint 1 after a restart, absolute
    QTest::addColumn<QString>("note1");

    // Before each: Offset 0.5 with the offset display off, setpoint 1 at
    // 7.25 noted "moon", setpoint 2 at 3, a reading of 1.2345 and the note
    // "star" typed.
    QTest::newRow("Set") << QStringList{"cmdSetSP"} << false
                         << QStringList{"Setpoint1=1.2345", "Note1=moon", "Setpoint2=3"} << 1.2345 << "moon";
    QTest::newRow("Add") << QStringList{"cmdAddSP"} << false << QStringList{"Setpoint1=1.2345", "Note1=star"} << 1.2345
                         << "star";
    QTest::newRow("Clear") << QStringList{"cmdClearSP"} << false << QStringList{"Setpoint1=Setpoint 1", "Note1=Note 1"}
                           << 0.0 << "Note 1";
    // Texts relative to the zero are written together with the zero.
    QTest::newRow("Display Offset") << QStringList{"chkOffset"} << true
                                    << QStringList{"DisplayOffset=1", "Setpoint1=6.7500", "Setpoint2=2.5000"} << 7.25
                                    << "moon";
    QTest::newRow("Set Zero") << QStringList{"cmdZero"} << false << QStringList{"Offset=1.2345", "Setpoint1=7.25"}
                              << 7.25 << "moon";
    QTest::newRow("Display Offset, then Set Zero")
        << QStringList{"chkOffset", "cmdZero"} << true
        << QStringList{"DisplayOffset=1", "Offset=1.2345", "Setpoint1=6.0155", "Setpoint2=1.7655"} << 7.25 << "moon";
}

void TestSetpoints::changesAreSavedAtOnce()
{
    QFETCH(QStringList, clicks);
    QFETCH(bool, displayOn);
    QFETCH(QStringList, stored);
    QFETCH(double, position1);
    QFETCH(QString, note1);

    WindowFixture f;
    for (const char *preset : {"Offset=0.5", "Setpoint1=7.25", "Note1=moon", "Setpoint2=3"}) {
        const QString entry = QString::fromLatin1(preset);
        // Each preset splits at the first '=' into key and text.
        f.preset(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    }
    f.open();
    readFocus(f, "1.2345");
    f.ui().txtSPNote->setText(QStringLiteral("star"));
    for (const QString &control : clicks)
        f.window().findChild<QAbstractButton *>(control)->click();

    // In the file at once, without the close.
    for (const QString &entry : stored) {
        const QString key = entry.section(QLatin1Char('='), 0, 0);
        // Joining the key back to its stored text makes a failure show which key differs.
        QCOMPARE(key + QLatin1Char('=') + f.stored(key), entry);
    }

    // A restart without the close (a crash) finds every setpoint in place.
    f.reopen();
    QCOMPARE(f.ui().chkOffset->isChecked(), displayOn);
    // Compared with a margin because the position was read back from text.
    QVERIFY2(qAbs(f.state().SetpointPos[1] - position1) < 1e-5, qPrintable(QString::number(f.state().SetpointPos[1])));
    // Setpoint 2 is untouched by every row and stays at 3.
    QCOMPARE(f.state().SetpointPos[2], 3.0f);
    QCOMPARE(f.state().SetpointNote[1], note1);
}

// Setpoint 4 was saved as "7.25" with the display on, so it stands at 7.25 + 0.5 = 7.75 and its
// text is reformatted as "7.2500". Setpoint 6's "my spot" is not a number, so it keeps its text
// and stands at 0.
void TestSetpoints::offsetDisplayKeepsAbsolutePositions()
{
    WindowFixture f;
    f.preset(QStringLiteral("Offset"), QStringLiteral("0.5"));
    f.preset(QStringLiteral("DisplayOffset"), QStringLiteral("1"));
    // Stored while the display was on: relative to the stored Offset.
    f.preset(QStringLiteral("Setpoint4"), QStringLiteral("7.25"));
    f.preset(QStringLiteral("Setpoint6"), QStringLiteral("my spot"));
    f.open();
    Positions expected{{4, 7.75}};
    verifyPositions(f, expected, "first start");
    QCOMPARE(f.state().SetpointText[4], QStringLiteral("7.2500"));

    readFocus(f, "12.3456");
    // The box shows the reading less the zero: 12.3456 - 0.5 = 11.8456.
    QCOMPARE(f.ui().txtFocusPosition->text(), QStringLiteral("11.8456"));
    f.ui().cmdSetSP->click();
    // Set stores the absolute 12.3456 while the box shows the relative text.
    QCOMPARE(f.ui().txtSP->text(), QStringLiteral("11.8456"));
    expected[1] = 12.3456;
    readFocus(f, "3.0000");
    selectSetpoint(f, 2);
    f.ui().txtSPNote->setText(QStringLiteral("B"));
    f.ui().cmdAddSP->click();
    expected[2] = 3.0;
    verifyPositions(f, expected, "after Set and Add");

    // Each run ends with a new zero; setpoint 5 is set while the box still
    // shows the reading relative to the old one.
    const QByteArray zeros[] = {"1.1111", "-2.2222", "0.0001"};
    // Each run writes the zero and setpoint 1 relative to it: for -2.2222, 12.3456 + 2.2222 =
    // 14.5678. In run 0 setpoint 5 takes the absolute reading 1.1111, the new zero itself.
    for (int run = 0; run < 3; ++run) {
        readFocus(f, zeros[run]);
        f.ui().cmdZero->click();
        if (run == 0) {
            selectSetpoint(f, 5);
            f.ui().cmdSetSP->click();
            expected[5] = 1.1111;
        }
        f.close();
        QCOMPARE(f.stored(QStringLiteral("DisplayOffset")), QStringLiteral("1"));
        QCOMPARE(f.stored(QStringLiteral("Offset")), QString::fromLatin1(zeros[run]));
        QCOMPARE(f.stored(QStringLiteral("Setpoint1")), fixed4(12.3456 - zeros[run].toDouble()));
        QCOMPARE(f.stored(QStringLiteral("Note2")), QStringLiteral("B"));

        f.reopen();
        // Across three different zeros every absolute position comes back unchanged.
        verifyPositions(f, expected, zeros[run].constData());
        QCOMPARE(f.ui().txtSP->text(), fixed4(12.3456 - zeros[run].toDouble()));
    }

    // Switched off, the display shows every setpoint at its absolute place;
    // those without one keep their texts.
    f.ui().chkOffset->setChecked(false);
    // Setpoints with a position are written as their absolute value with four decimals; the rest
    // keep their placeholder, and setpoint 6 keeps "my spot".
    for (int n = 1; n <= kSetpointCount; ++n) {
        const QString placeholder = n == 6 ? QStringLiteral("my spot") : QStringLiteral("Setpoint %1").arg(n);
        QCOMPARE(f.state().SetpointText[n], expected.count(n) ? fixed4(expectedAt(expected, n)) : placeholder);
    }
    // With the display off, setpoint 1 shows its absolute 12.3456.
    QCOMPARE(f.ui().txtSP->text(), QStringLiteral("12.3456"));
    f.close();
    f.reopen();
    verifyPositions(f, expected, "display off");
    QCOMPARE(f.ui().txtSP->text(), QStringLiteral("12.3456"));
}

void TestSetpoints::otherLocalesRoundTrip_data()
{
    // German rows use the comma: relative to the 0.5 zero, 1.2345 is written as "0,7345". The
    // Egyptian rows give their stored texts as escapes.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("offsetDisplay");
    QTest::addColumn<QByteArray>("reading");
    QTest::addColumn<QString>("storedText");

    const QLocale german(QLocale::German, QLocale::Germany);
    // Arabic-Indic digits, and a direction mark before the minus sign.
    const QLocale egyptian(QLocale::Arabic, QLocale::Egypt);
    QTest::newRow("absolute") << german << false << QByteArray("1.2345") << "1,2345";
    QTest::newRow("relative to the zero") << german << true << QByteArray("1.2345") << "0,7345";
    QTest::newRow("Arabic-Indic, negative")
        << egyptian << false << QByteArray("-1.2345") << QStringLiteral(u"\u061C-\u0661\u066B\u0662\u0663\u0664\u0665");
    QTest::newRow("Arabic-Indic, negative relative")
        << egyptian << true << QByteArray("-1.2345") << QStringLiteral(u"\u061C-\u0661\u066B\u0667\u0663\u0664\u0665");
}

void TestSetpoints::otherLocalesRoundTrip()
{
    QFETCH(QLocale, locale);
    QFETCH(bool, offsetDisplay);
    QFETCH(QByteArray, reading);
    QFETCH(QString, storedText);

    // Made before the preset and the fixture, so both the Offset text and the window use this
    // locale.
    DefaultLocaleScope userLocale(locale);
    const float position = reading.toFloat();
    WindowFixture f;
    f.preset(QStringLiteral("Offset"), textforms::singleToText(0.5f));
    f.open();
    // The display is switched before the reading so Set works in the mode the row names.
    f.ui().chkOffset->setChecked(offsetDisplay);
    readFocus(f, reading);
    f.ui().cmdSetSP->click();
    // QByteArray::toFloat ignores the locale, so the expected absolute position is the same in
    // every row.
    QCOMPARE(f.state().SetpointPos[1], position);
    f.close();
    // The stored text is in the locale's form, and relative to the zero when the display is on.
    QCOMPARE(f.stored(QStringLiteral("Setpoint1")), storedText);

    f.reopen();
    QVERIFY(qAbs(f.state().SetpointPos[1] - position) < 1e-5f);
    QCOMPARE(f.ui().txtSP->text(), storedText);
    readFocus(f, reading);
    // The same reading again is within the green tolerance of the round-tripped setpoint, so the
    // box turns pure green.
    QCOMPARE(setpointBackground(f), kPureGreen);
}

// Creates the application object and runs each private slot, once per data row where a _data slot
// exists.
QTEST_MAIN(TestSetpoints)
#include "test_setpoints.moc"
