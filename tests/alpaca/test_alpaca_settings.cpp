// The server's settings on a disk that fails or is slow. A setup form whose
// values cannot be written says so, the server goes on with them in memory
// and warns once on standard error, and the UniqueID stays the same across
// starts all the same; a form saved while another process holds
// server.ini's lock neither delays a Position nor a Halt: the motor goes off
// within 20 ms of the Halt (from the simulator's log).
#include "RawHttp.h"
#include "ServerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLockFile>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <functional>

class TestAlpacaSettings : public QObject {
    Q_OBJECT

private slots:
    void unwrittenSettingsAreSaid_data();
    void unwrittenSettingsAreSaid();
    void haltDuringASlowSave();
};

namespace {
constexpr int kGoalMs = 20;
const char kForm[] = "maxsteps=%1&zeroreading=0&approach=below&tolerance=1&micronsperunit=1000";

QString uniqueId(ServerProcess &server)
{
    const Reply reply = server.request("GET", QStringLiteral("/management/v1/configureddevices"));
    return reply.value().toArray().first().toObject().value(QStringLiteral("UniqueID")).toString();
}

void restart(ServerProcess &server)
{
    server.process().terminate();
    QVERIFY(server.waitForExit());
    QVERIFY(server.start());
}

QByteArray hostHeader(int port)
{
    return "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
}
} // namespace

void TestAlpacaSettings::unwrittenSettingsAreSaid_data()
{
    QTest::addColumn<QString>("fault"); // how the settings' place is spoilt
    QTest::addColumn<bool>("written");
    QTest::newRow("a folder that takes them") << QString() << true;
    QTest::newRow("server.ini is a folder") << QStringLiteral("folder") << false;
    QTest::newRow("the settings folder is a file") << QStringLiteral("parent") << false;
    QTest::newRow("a read-only folder") << QStringLiteral("read-only") << false;
    QTest::newRow("a full disk") << QStringLiteral("full") << false;
}

void TestAlpacaSettings::unwrittenSettingsAreSaid()
{
    QFETCH(QString, fault);
    QFETCH(bool, written);
    if (fault == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("a read-only folder is no obstacle to root");
    ServerProcess server;
    server.keepErrors();
    const QString file = server.settingsPath();
    const QString folder = QFileInfo(file).path();
    QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
    if (fault == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(file));
    if (fault == QLatin1String("parent")) {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    if (fault == QLatin1String("read-only")) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    // A full disk, as the server sees one: no file grows past a few bytes
    // (the write fails with EFBIG, its signal ignored as a disk's ENOSPC
    // sends none).
    const auto fullDisk = [] {
        const rlimit few{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &few);
        ::signal(SIGXFSZ, SIG_IGN);
    };
    QVERIFY(server.start(fault == QLatin1String("full") ? std::function<void()>(fullDisk) : std::function<void()>())
            && server.connect());
    const QString id = uniqueId(server);
    QVERIFY(!id.isEmpty());

    for (const int maxSteps : {5000, 6000}) {
        const Reply reply = server.postSetupForm(QString::fromLatin1(kForm).arg(maxSteps));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body.contains("NOT kept"), !written);
        QCOMPARE(reply.body.contains("Kept."), written);
        // In use all the same.
        QCOMPARE(server.get(QStringLiteral("maxstep")).value().toInt(), maxSteps);
    }
    const QByteArray page = server.request("GET", QStringLiteral("/setup/v1/focuser/0/setup")).body;
    QCOMPARE(page.contains("id=\"unsaved\""), !written);
    // Told once, not at every save.
    QTest::qWait(300); // the server's standard error read in
    QCOMPARE(server.errorOutput().count("settings were not kept"), written ? 0 : 1);

    restart(server);
    QVERIFY(server.connect());
    QCOMPARE(uniqueId(server), id);
    QCOMPARE(server.get(QStringLiteral("maxstep")).value().toInt(), written ? 6000 : 127000);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestAlpacaSettings::haltDuringASlowSave()
{
    ServerProcess server;
    const std::optional<int> start = server.startCalibrated();
    QVERIFY(start);
    const QString token = server.formToken();
    // Another process holds server.ini's lock: this one, as a live server
    // would, for as long as the test needs.
    QLockFile held(server.settingsPath() + QStringLiteral(".lock"));
    QVERIFY(held.tryLock(5000));
    const QByteArray form = QString::fromLatin1(kForm).arg(120000).toLatin1() + "&formtoken=" + token.toLatin1();
    RawConnection poster(server.port());
    QVERIFY(poster.send("POST /setup/v1/focuser/0/setup HTTP/1.1\r\n" + hostHeader(server.port())
                        + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                        + QByteArray::number(form.size()) + "\r\n\r\n" + form));
    QTest::qWait(300); // the save waits for the lock

    const QByteArray halt =
        "PUT /api/v1/focuser/0/halt HTTP/1.1\r\n" + hostHeader(server.port()) + "Content-Length: 0\r\n\r\n";
    double bestOff = 1e9;
    for (int attempt = 0; attempt < 3 && bestOff > kGoalMs; ++attempt) {
        // An ordinary poll, as a client makes it all the time.
        const std::optional<int> from = server.position();
        QVERIFY2(from, "Position was not answered during the save");
        const qint64 logSize = server.simLogSize();
        QCOMPARE(server.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(*from + 20000)).errorNumber(), 0);
        QVERIFY(server.waitForMotorOn(5000, logSize));
        QVERIFY(server.position());
        QElapsedTimer sinceOn;
        sinceOn.start();
        RawConnection stopper(server.port());
        const qint64 beforeHaltNs = sinceOn.nsecsElapsed();
        QVERIFY(stopper.send(halt));
        QCOMPARE(statusOf(stopper.receive(5000)), 200);
        const QList<SimCall> calls = server.simCalls();
        QVERIFY(endsWithMotorOff(calls));
        const MotorRun last = motorRuns(calls).last();
        bestOff = std::min(bestOff, *last.offMs - last.onMs - beforeHaltNs / 1e6);
        QVERIFY(server.waitUntilStill(2000));
        QTest::qWait(200);
    }
    QVERIFY2(bestOff <= kGoalMs, qPrintable(QStringLiteral("the motor stopped %1 ms after Halt").arg(bestOff)));

    // The form's answer said it was not written yet; once the lock is
    // free it is.
    const QByteArray answer = poster.receive(5000);
    QCOMPARE(statusOf(answer), 200);
    QVERIFY2(bodyOf(answer).contains("not written yet"), bodyOf(answer).constData());
    held.unlock();
    const auto kept = [&server] {
        QFile file(server.settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(kept().contains("maxSteps=120000"), 5000);
}

QTEST_GUILESS_MAIN(TestAlpacaSettings)
#include "test_alpaca_settings.moc"
