// The night's setpoints survive the program being killed. The real executable,
// running against the simulated focuser (which reads 5.0000), is worked with
// real (injected) mouse clicks: a reading, then Set, Add, Clear, Set Zero or
// Display Offset. It is then ended with SIGKILL, so its close never runs, and
// a new start on the settings file it left finds every setpoint at its
// absolute position.
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"
#include "window/form/Controls.h"
#include "window/form/Style.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QTest>

#include <csignal>

namespace {
// Setpoint numbers with their absolute positions after the restart.
using Positions = QList<QPair<int, double>>;
} // namespace

Q_DECLARE_METATYPE(Positions)

class SetpointsKillTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void setpointsSurviveSigkill_data();
    void setpointsSurviveSigkill();

private:
    QHash<QString, QPoint> controls_;
};

void SetpointsKillTest::initTestCase()
{
    // The program's own look, so the layout matches the child's to the pixel.
    applyProgramStyle(*qApp);
    controls_ = controlsOnScreen({"cmdReadFocus", "cmdSetSP", "cmdAddSP", "cmdClearSP", "cmdZero", "chkOffset"});
    QCOMPARE(controls_.size(), 6);
}

void SetpointsKillTest::setpointsSurviveSigkill_data()
{
    QTest::addColumn<QStringList>("presets");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<Positions>("positions");
    QTest::addColumn<QString>("note1");
    QTest::addColumn<bool>("displayOn");

    // Every run reads first; setpoint 1 is the selected one.
    const QStringList before{"Offset=0.5", "Setpoint1=7.25", "Note1=moon", "Setpoint2=3"};
    QTest::newRow("Set") << before << QStringList{"cmdSetSP"} << Positions{{1, 5.0}, {2, 3.0}} << "moon" << false;
    QTest::newRow("Add") << before << QStringList{"cmdAddSP"} << Positions{{1, 5.0}, {2, 3.0}} << "moon" << false;
    QTest::newRow("Clear") << before << QStringList{"cmdClearSP"} << Positions{{1, 0.0}, {2, 3.0}} << "Note 1" << false;
    // Texts relative to the zero, the zero and the display come back together.
    QTest::newRow("Display Offset, then Set Zero")
        << before << QStringList{"chkOffset", "cmdZero"} << Positions{{1, 7.25}, {2, 3.0}} << "moon" << true;
    QTest::newRow("Set Zero, then Set, with the display on")
        << QStringList{"Offset=0.5", "DisplayOffset=1", "Setpoint1=6.75", "Note1=moon", "Setpoint2=2.5"}
        << QStringList{"cmdZero", "cmdSetSP"} << Positions{{1, 5.0}, {2, 3.0}} << "moon" << true;
}

void SetpointsKillTest::setpointsSurviveSigkill()
{
    QFETCH(QStringList, presets);
    QFETCH(QStringList, clicks);
    QFETCH(Positions, positions);
    QFETCH(QString, note1);
    QFETCH(bool, displayOn);

    ProgramRun program;
    QVERIFY2(program.problem().isEmpty(), qPrintable(program.problem()));
    for (const QString &preset : presets)
        program.preset(preset.section(QLatin1Char('='), 0, 0), preset.section(QLatin1Char('='), 1));
    QVERIFY(program.start());

    QVERIFY(program.click(controls_.value("cmdReadFocus")));
    QVERIFY2(program.waitForCall(QStringLiteral("Zelcor_MicPosition")),
             qPrintable("the click on Read Focus Position did not reach the program: " + program.output()));
    for (const QString &control : clicks)
        QVERIFY(program.click(controls_.value(control)));
    // Events are handled in order: once a second reading is taken, every
    // click before it has been handled.
    QVERIFY(program.click(controls_.value("cmdReadFocus")));
    QVERIFY(program.waitForCall(QStringLiteral("Zelcor_MicPosition"), 2));

    QProcess &child = program.process();
    QCOMPARE(::kill(pid_t(child.processId()), SIGKILL), 0);
    QVERIFY(child.waitForFinished(15000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(!program.loggedCalls().contains(QStringLiteral("Zelcor_Close")));

    // The next start, on the file the killed program left.
    WindowFixture f;
    QVERIFY(QFile::copy(program.iniPath(), f.iniPath()));
    f.open();
    for (const auto &[n, position] : positions) {
        QVERIFY2(
            qAbs(f.state().SetpointPos[n] - position) < 1e-5,
            qPrintable(
                QStringLiteral("setpoint %1 at %2, expected %3").arg(n).arg(f.state().SetpointPos[n]).arg(position)));
    }
    QCOMPARE(f.state().SetpointNote[1], note1);
    QCOMPARE(f.ui().chkOffset->isChecked(), displayOn);
}

QTEST_MAIN(SetpointsKillTest)
#include "test_setpoints_kill.moc"
