// Typing and stepping the poll time and the two tolerances on the Setup tab.

#include "support/ReadoutSteps.h"
#include "support/WindowFixture.h"
#include "window/app/UpDown.h"
#include "window/settings/TextForms.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {
// Confirms what is typed in `box` the way the user does: the Enter key, or
// leaving the box.
void confirm(QLineEdit *box, const QString &how)
{
    if (how == QLatin1String("enter")) {
        QTest::keyClick(box, Qt::Key_Return);
    } else {
        // Tab is used as the focus reason because the box applies a typed value only when the
        // keyboard moves within the window; focusLeavingTheBox expects the reasons a popup or
        // another window give to leave the text unapplied.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        // The FocusOut event is sent straight to the box rather than moving focus, so this works
        // without the window being shown or active.
        QCoreApplication::sendEvent(box, &leave);
    }
}

// Any `which` other than "up" clicks the down arrow; click() emits the button's clicked signal as
// a mouse click would.
void click(UpDown *arrows, const QString &which)
{
    (which == QLatin1String("up") ? arrows->upArrow() : arrows->downArrow())->click();
}

// Groups what a tolerance row touches: the text box, its arrows, and a pointer into the fixture's
// state, so the test reads the live value after each action. The pointer is only good while the
// fixture lives.
struct Tolerance {
    QLineEdit *box;
    UpDown *arrows;
    float *value;
};

// Any name other than "green" gives the yellow tolerance.
Tolerance tolerance(WindowFixture &f, const QString &which)
{
    if (which == QLatin1String("green"))
        return {f.ui().txtGreen, f.ui().updGreen, &f.state().GreenTol};
    return {f.ui().txtYellow, f.ui().updYellow, &f.state().YellowTol};
}

// The settings key that is preset before open() and read back after close(); like tolerance(), any
// name but "green" means yellow.
QString toleranceKey(const QString &which)
{
    return which == QLatin1String("green") ? QStringLiteral("GreenTol") : QStringLiteral("YellowTol");
}

// "poll time" gives the poll-time box; every other name goes through tolerance(), so it falls back
// to yellow.
QLineEdit *entryBox(WindowFixture &f, const QString &which)
{
    if (which == QLatin1String("poll time"))
        return f.ui().txtPollTime;
    return tolerance(f, which).box;
}

// The value the box applies to.
double entryValue(WindowFixture &f, const QString &which)
{
    // Returned as double so one comparison serves both the 16-bit poll time and the float
    // tolerances; widening a float to double is exact, so comparing with double(0.5f) is exact
    // too.
    if (which == QLatin1String("poll time"))
        return f.state().PollTime;
    return *tolerance(f, which).value;
}

// The window shown and active on its Setup tab, with the keyboard in `box`.
bool focusOnSetupTab(WindowFixture &f, QLineEdit *box)
{
    // Real focus changes need a visible, active window; if activation times out the caller fails
    // the row through QVERIFY.
    f.window().show();
    if (!QTest::qWaitForWindowActive(&f.window()))
        return false;
    // Index 1 is the Setup tab; the boxes on it cannot take the keyboard while their page is
    // hidden.
    f.ui().tabNelvar->setCurrentIndex(1);
    box->setFocus(Qt::MouseFocusReason);
    // Focus can arrive after event processing, so this waits for it instead of checking once.
    return QTest::qWaitFor([box] { return box->hasFocus(); });
}

// The box's context menu, as the right mouse button opens it.
QMenu *openContextMenu(QLineEdit *box)
{
    // The event carries both the local centre and its global position, as a right click would.
    const QPoint inside = box->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, box->mapToGlobal(inside));
    QCoreApplication::sendEvent(box, &event);
    // The line edit's menu stays open after sendEvent returns, so it is found as the active popup;
    // null means no menu opened, which callers check.
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

QAction *pasteAction(QMenu *menu)
{
    // Standard menu entries end with a tab and the native shortcut, so matching that suffix finds
    // Paste whatever language the label is in. No match returns null.
    const QString paste = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction *action : menu->actions()) {
        if (action->text().endsWith(QLatin1Char('\t') + paste))
            return action;
    }
    return nullptr;
}
} // namespace

class TestReadoutEntry : public QObject {
    Q_OBJECT

private slots:
    void typedPollTime_data();
    void typedPollTime();
    void typedTolerance_data();
    void typedTolerance();
    void otherKeysLeaveTheBoxAlone();
    void pollTimeArrows_data();
    void pollTimeArrows();
    void toleranceArrows_data();
    void toleranceArrows();
    void typedValuesFollowTheUserLocale();
    void focusLeavingTheBox_data();
    void focusLeavingTheBox();
    void pastingThroughTheContextMenu_data();
    void pastingThroughTheContextMenu();
};

// Each case runs twice, confirmed with Enter and by leaving the box, so both paths must agree.
// Typed numbers are rounded half to even and then held to 200..1000: 250.5 gives 250, 251.5 gives
// 252, and 999.5 gives 1000. Text that is not a number, or is beyond 16 bits (40000 > 32767),
// keeps the old value.
void TestReadoutEntry::typedPollTime_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("pollTime");

    struct Case {
        const char *name;
        const char *stored;
        const char *typed;
        int pollTime;
    };
    const Case cases[] = {
        {"half goes down to even", "500", "250.5", 250},
        {"half goes up to even", "500", "251.5", 252},
        {"below the range", "500", "150", 200},
        {"negative", "500", "-7", 200},
        {"above the range", "500", "5000", 1000},
        {"top half rounds to even", "500", "999.5", 1000},
        {"beyond 16 bits keeps the old value", "500", "40000", 500},
        {"letters keep the old value", "500", "abc", 500},
        {"empty keeps the old value", "500", "", 500},
        {"old value outside the range is bounded", "5000", "abc", 1000},
    };
    // Ten cases times two ways of confirming give twenty rows, named like "negative, enter".
    for (const Case &c : cases) {
        for (const char *how : {"enter", "leaving"})
            QTest::addRow("%s, %s", c.name, how) << c.stored << c.typed << how << c.pollTime;
    }
}

void TestReadoutEntry::typedPollTime()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(int, pollTime);

    // Set after the start: a stored poll time is held to the range, so a
    // value outside it comes only from code.
    WindowFixture f;
    f.open();
    // The state is written directly because a stored poll time is held to the range; "5000" still
    // fits a short.
    f.state().PollTime = std::int16_t(stored.toShort());
    // The box shows the stored value first, then the typed text replaces it, as an edit would.
    f.ui().txtPollTime->setText(stored);
    f.ui().txtPollTime->setText(typed);
    confirm(f.ui().txtPollTime, how);
    // In the last case the kept old value (5000) is also held to the range and becomes 1000.
    QCOMPARE(int(f.state().PollTime), pollTime);
    // The box is rewritten with the resulting number, so unusable text is replaced.
    QCOMPARE(f.ui().txtPollTime->text(), QString::number(pollTime));
}

// Two tolerances, five cases and two ways of confirming give twenty rows. The value keeps what was
// typed while the box shows four decimals: 0.00026 is shown as "0.0003". Tolerances have no range,
// so zero and negative values are taken.
void TestReadoutEntry::typedTolerance_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("shown");

    struct Case {
        const char *name;
        const char *typed;
        float value;
        const char *shown;
    };
    // Both tolerances start from a stored 0.0007.
    const Case cases[] = {
        {"more decimals than shown", "0.00026", 0.00026f, "0.0003"},
        {"zero", "0", 0.0f, "0.0000"},
        {"negative", "-0.5", -0.5f, "-0.5000"},
        {"letters keep the old value", "abc", 0.0007f, "0.0007"},
        {"empty keeps the old value", "", 0.0007f, "0.0007"},
    };
    for (const char *which : {"green", "yellow"}) {
        for (const Case &c : cases) {
            for (const char *how : {"enter", "leaving"})
                QTest::addRow("%s, %s, %s", which, c.name, how) << which << c.typed << how << c.value << c.shown;
        }
    }
}

void TestReadoutEntry::typedTolerance()
{
    QFETCH(QString, which);
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(float, value);
    QFETCH(QString, shown);

    WindowFixture f;
    // Preset before open() so the starting 0.0007 comes in through the settings text.
    f.preset(toleranceKey(which), QStringLiteral("0.0007"));
    f.open();
    const Tolerance t = tolerance(f, which);
    t.box->setText(typed);
    confirm(t.box, how);
    QCOMPARE(*t.value, value);
    QCOMPARE(t.box->text(), shown);

    // What is kept is the value typed, not the four decimals shown.
    f.close();
    // close() writes the settings; the expected text comes from textforms::singleToText, so the
    // check follows whatever form that function gives a single.
    QCOMPARE(f.stored(toleranceKey(which)), textforms::singleToText(value));
}

// Calls the KeyPress handlers directly with a digit, a tab (9) and a space; none of them confirms,
// so the state keeps the values of a fresh start and each box keeps the text set just before.
void TestReadoutEntry::otherKeysLeaveTheBoxAlone()
{
    WindowFixture f;
    f.open();
    ReadoutEntry &entry = f.window().readoutEntry();
    f.ui().txtPollTime->setText(QStringLiteral("300"));
    entry.txtPollTime_KeyPress('5');
    f.ui().txtGreen->setText(QStringLiteral("0.5"));
    entry.txtGreen_KeyPress(9);
    f.ui().txtYellow->setText(QStringLiteral("0.7"));
    entry.txtYellow_KeyPress(' ');

    // Any applied value would read 300, 0.5 or 0.7 here instead of these start values.
    QCOMPARE(f.state().PollTime, std::int16_t(1000));
    QCOMPARE(f.state().GreenTol, 0.0003f);
    QCOMPARE(f.state().YellowTol, 0.01f);
    QCOMPARE(f.ui().txtPollTime->text(), QStringLiteral("300"));
    QCOMPARE(f.ui().txtGreen->text(), QStringLiteral("0.5"));
    QCOMPARE(f.ui().txtYellow->text(), QStringLiteral("0.7"));
}

// The poll-time arrows step by 1 and hold the value only at the bound they move towards: from 5000
// down gives 4999, still above the range, while up gives 1000. At the 16-bit ends the result is a
// bound, not a wrapped value.
void TestReadoutEntry::pollTimeArrows_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("arrow");
    QTest::addColumn<int>("pollTime");

    QTest::newRow("down inside") << "500"
                                 << "down" << 499;
    QTest::newRow("up inside") << "500"
                               << "up" << 501;
    QTest::newRow("down at the lowest") << "200"
                                        << "down" << 200;
    QTest::newRow("up at the highest") << "1000"
                                       << "up" << 1000;
    // Each arrow tests only the bound it moves towards.
    QTest::newRow("down from above the range") << "5000"
                                               << "down" << 4999;
    QTest::newRow("up from above the range") << "5000"
                                             << "up" << 1000;
    QTest::newRow("up from below the range") << "100"
                                             << "up" << 101;
    QTest::newRow("down from below the range") << "100"
                                               << "down" << 200;
    QTest::newRow("down at the 16-bit end") << "-32768"
                                            << "down" << 200;
    QTest::newRow("up at the 16-bit end") << "32767"
                                          << "up" << 1000;
}

// The state is set directly with no box text; after the click the box must show the new number, so
// the arrow both changes and redisplays the value.
void TestReadoutEntry::pollTimeArrows()
{
    QFETCH(QString, stored);
    QFETCH(QString, arrow);
    QFETCH(int, pollTime);

    WindowFixture f;
    f.open();
    f.state().PollTime = std::int16_t(stored.toShort());
    click(f.ui().updPollTime, arrow);
    QCOMPARE(int(f.state().PollTime), pollTime);
    QCOMPARE(f.ui().txtPollTime->text(), QString::number(pollTime));
}

// The tolerance arrows step by 0.0001 with no bound: from 0 down gives -0.0001. From 0.0003 three
// steps give 0.0006, and from 0.01 two steps down give 0.0098.
void TestReadoutEntry::toleranceArrows_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("arrow");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("shown");

    // Each step is rounded to single precision as it is stored, so the value
    // after several steps is not the single nearest the exact sum: ten steps
    // from 0 end 7e-11 below 0.001, not at the single nearest 0.001. Far
    // from zero the rounding shows even in the four decimals: at 1000 a step
    // adds two units of the last single digit (0.000122), and at 4096 a step
    // is less than half a unit and is lost.
    for (const char *which : {"green", "yellow"}) {
        QTest::addRow("%s down at zero", which) << which << "0"
                                                << "down" << 1 << -0.0001f << "-0.0001";
        QTest::addRow("%s up three times", which) << which << "0.0003"
                                                  << "up" << 3 << 0.0006f << "0.0006";
        QTest::addRow("%s down twice", which) << which << "0.01"
                                              << "down" << 2 << 0.0098f << "0.0098";
        // The exact single after ten steps from 0; four decimals round it to "0.0010".
        QTest::addRow("%s up ten times", which) << which << "0"
                                                << "up" << 10 << 0.000999999931f << "0.0010";
        // Between 512 and 1024 one unit of a single is 2^-14, about 0.000061; a step of 0.0001
        // rounds to two units (0.000122), so ten steps add 0.00122.
        QTest::addRow("%s up ten times at 1000", which) << which << "1000"
                                                        << "up" << 10 << 1000.00122f << "1000.0012";
        // At 4096 one unit is 2^-11, about 0.000488; half of it (0.000244) exceeds 0.0001, so
        // every sum rounds back to 4096 in either direction.
        QTest::addRow("%s up at 4096", which) << which << "4096"
                                              << "up" << 3 << 4096.0f << "4096.0000";
        QTest::addRow("%s down at 4096", which) << which << "4096"
                                                << "down" << 3 << 4096.0f << "4096.0000";
    }
}

void TestReadoutEntry::toleranceArrows()
{
    QFETCH(QString, which);
    QFETCH(QString, stored);
    QFETCH(QString, arrow);
    QFETCH(int, clicks);
    QFETCH(float, value);
    QFETCH(QString, shown);

    WindowFixture f;
    // The start value is preset as text, so it passes through the same parsing as a saved
    // tolerance.
    f.preset(toleranceKey(which), stored);
    f.open();
    const Tolerance t = tolerance(f, which);
    for (int i = 0; i < clicks; ++i)
        click(t.arrows, arrow);
    // Exactly that single: compared as doubles, which tell neighbouring
    // singles apart (QCOMPARE on floats would not).
    QCOMPARE(double(*t.value), double(value));
    QCOMPARE(t.box->text(), shown);
}

// Under a German locale the comma is the decimal separator for both showing and reading: 250,5
// rounds to 250, 0,00026 is read as 0.00026 and shown as 0,0003, and one step down from the yellow
// start of 0.01 shows 0,0099.
void TestReadoutEntry::typedValuesFollowTheUserLocale()
{
    // Made before the fixture so the window opens under that locale.
    DefaultLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    WindowFixture f;
    f.open();
    QCOMPARE(f.ui().txtGreen->text(), QStringLiteral("0,0003"));

    f.ui().txtPollTime->setText(QStringLiteral("250,5"));
    confirm(f.ui().txtPollTime, QStringLiteral("enter"));
    QCOMPARE(f.state().PollTime, std::int16_t(250));

    f.ui().txtGreen->setText(QStringLiteral("0,00026"));
    confirm(f.ui().txtGreen, QStringLiteral("leaving"));
    QCOMPARE(f.state().GreenTol, 0.00026f);
    QCOMPARE(f.ui().txtGreen->text(), QStringLiteral("0,0003"));

    click(f.ui().updYellow, QStringLiteral("down"));
    QCOMPARE(f.ui().txtYellow->text(), QStringLiteral("0,0099"));
}

// Three boxes times six ways of moving the keyboard give eighteen rows.
void TestReadoutEntry::focusLeavingTheBox_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("applied");

    // A typed value is applied when the keyboard moves to another control of
    // the window, not when a menu opens over the box or another program
    // takes the keyboard.
    const QPair<const char *, bool> moves[] = {
        {"Tab", true},
        {"Shift+Tab", true},
        {"click on another box", true},
        {"Ctrl+Shift+Tab to the Run tab", true},
        {"context menu", false},
        {"another window", false},
    };
    for (const char *which : {"poll time", "green", "yellow"}) {
        for (const auto &[how, applied] : moves)
            QTest::addRow("%s, %s", which, how) << which << how << applied;
    }
}

void TestReadoutEntry::focusLeavingTheBox()
{
    QFETCH(QString, which);
    QFETCH(QString, how);
    QFETCH(bool, applied);

    WindowFixture f;
    f.open();
    QLineEdit *box = entryBox(f, which);
    QVERIFY(focusOnSetupTab(f, box));
    // Read after focusing and before typing, so the unapplied branch can check that nothing
    // changed.
    const double before = entryValue(f, which);
    const QString typed = which == QLatin1String("poll time") ? QStringLiteral("300") : QStringLiteral("0.5");
    // Selecting all first makes the typed keys replace the whole text.
    box->selectAll();
    QTest::keyClicks(box, typed);

    // Declared outside the branches so the other window stays shown through the checks below.
    QWidget otherWindow;
    if (how == QLatin1String("Tab")) {
        QTest::keyClick(box, Qt::Key_Tab);
    } else if (how == QLatin1String("Shift+Tab")) {
        QTest::keyClick(box, Qt::Key_Backtab, Qt::ShiftModifier);
    } else if (how == QLatin1String("click on another box")) {
        // Clicking yellow when in yellow would not move focus, so yellow goes to green and the
        // other two boxes go to yellow.
        QLineEdit *other = box == f.ui().txtYellow ? f.ui().txtGreen : f.ui().txtYellow;
        QTest::mouseClick(other, Qt::LeftButton);
    } else if (how == QLatin1String("Ctrl+Shift+Tab to the Run tab")) {
        // Back from Setup: the Plot tab follows it.
        QTest::keyClick(box, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        // Index 0 confirms the key reached the tab widget and left the Setup page.
        QCOMPARE(f.ui().tabNelvar->currentIndex(), 0);
    } else if (how == QLatin1String("context menu")) {
        QVERIFY(openContextMenu(box));
    } else {
        otherWindow.show();
        QVERIFY(QTest::qWaitForWindowActive(&otherWindow));
    }
    // A popup leaves the window's focus widget as it is.
    if (how != QLatin1String("context menu"))
        QTRY_VERIFY(!box->hasFocus());

    if (applied) {
        // The poll-time row typed "300" and expects 300; the tolerance rows typed "0.5" and expect
        // the single 0.5 shown as "0.5000".
        QCOMPARE(entryValue(f, which), typed.toDouble() == 300 ? 300.0 : double(0.5f));
        QCOMPARE(box->text(), which == QLatin1String("poll time") ? typed : QStringLiteral("0.5000"));
    } else {
        // Nothing applied: the typed text waits in the box.
        QCOMPARE(entryValue(f, which), before);
        QCOMPARE(box->text(), typed);
    }
    // Any context menu still open is closed so it does not outlive the fixture.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

// Pasted text is applied only on Enter; yellow's 0.02 is then shown with four decimals as
// "0.0200".
void TestReadoutEntry::pastingThroughTheContextMenu_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");

    QTest::newRow("poll time") << "poll time"
                               << "250"
                               << "250";
    QTest::newRow("green") << "green"
                           << "0.0005"
                           << "0.0005";
    QTest::newRow("yellow") << "yellow"
                            << "0.02"
                            << "0.0200";
}

void TestReadoutEntry::pastingThroughTheContextMenu()
{
    QFETCH(QString, which);
    QFETCH(QString, pasted);
    QFETCH(QString, shown);

    WindowFixture f;
    f.open();
    QLineEdit *box = entryBox(f, which);
    QVERIFY(focusOnSetupTab(f, box));
    // The application clipboard is shared with the system, so the row sets its own text first.
    QApplication::clipboard()->setText(pasted);
    box->selectAll();
    // Right click, "Paste": the clipboard replaces the selected text.
    QMenu *menu = openContextMenu(box);
    QVERIFY(menu);
    QAction *paste = pasteAction(menu);
    QVERIFY(paste);
    // trigger() runs the same action as choosing Paste in the menu.
    paste->trigger();
    menu->close();
    // Closing the menu gives the keyboard back to the box, which may happen after events are
    // processed.
    QTRY_VERIFY(box->hasFocus());
    // Pasting only fills the box; nothing is applied until Enter below.
    QCOMPARE(box->text(), pasted);

    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->text(), shown);
    // For tolerances the expectation is the pasted text read as a float, widened to double like
    // entryValue's result.
    QCOMPARE(entryValue(f, which), which == QLatin1String("poll time") ? 250.0 : double(pasted.toFloat()));
}

// QTEST_MAIN creates the application object the widgets and clipboard need and runs each private
// slot, once per data row where a _data slot exists.
QTEST_MAIN(TestReadoutEntry)
#include "test_readoutentry.moc"
