// What the window says when the adapter does not open at start-up: the
// design's text, then why and what to do, with the simulated focuser offered
// where no adapter library could be used; and the title that says so while
// the simulated focuser is in use.
#include "support/WindowFixture.h"
#include "window/form/Message.h"

#include "focuser/AdapterLock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
const QString kLoadFailed =
    QStringLiteral("Error initializing the Zelcor adapter! Make sure it is connected and try again");

// The second line of the one message the window showed.
QString causeLine(const WindowFixture &f)
{
    const QStringList texts = f.messageTexts();
    if (texts.size() != 1)
        return QStringLiteral("<%1 messages>").arg(texts.size());
    const QStringList lines = texts.first().split(QLatin1Char('\n'));
    if (lines.size() < 2 || lines.first() != kLoadFailed)
        return QStringLiteral("<no cause line in: %1>").arg(texts.first());
    return lines[1];
}
} // namespace

class StartupMessagesTest : public QObject {
    Q_OBJECT

private slots:
    void init() { setScriptedAnswer(false); }
    void cleanup() { setScriptedAnswer(false); }
    void causeAndRemedies_data();
    void causeAndRemedies();
    void acceptingTheSimulatedFocuserOpensIt();
    void titleSaysSimulatedOnlyForTheSimulator();
    void theBoxKeepsOKAsItsDefault();
    void aSimulatorOpenedLaterIsAnnounced();
};

void StartupMessagesTest::causeAndRemedies_data()
{
    QTest::addColumn<QString>("library"); // "<garbage>": a file that is no library
    QTest::addColumn<QStringList>("said");

    const QString here = QCoreApplication::applicationDirPath();
    QTest::newRow("not found") << QString()
                               << QStringList{QStringLiteral("was not found"), here, QStringLiteral("--adapter"),
                                              QStringLiteral("--simulate")};
    QTest::newRow("no such file") << QStringLiteral("/nonexistent/libZelcor_DLL.so")
                                  << QStringList{QStringLiteral("could not be loaded"),
                                                 QStringLiteral("there is no file /nonexistent/libZelcor_DLL.so"),
                                                 QStringLiteral("--adapter"), QStringLiteral("--simulate")};
    QTest::newRow("fails to load") << QStringLiteral("<garbage>")
                                   << QStringList{QStringLiteral("could not be loaded"),
                                                  QStringLiteral("Cannot load library"), QStringLiteral("--simulate")};
}

void StartupMessagesTest::causeAndRemedies()
{
    QFETCH(QString, library);
    QFETCH(QStringList, said);
    QTemporaryDir dir;
    if (library == QLatin1String("<garbage>")) {
        library = dir.filePath(QStringLiteral("libZelcor_DLL.so"));
        QFile file(library);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a shared object\n");
    }
    ZelcorBinding binding(library);
    WindowFixture f;
    f.open(binding);

    const QString cause = causeLine(f);
    for (const QString &part : said)
        QVERIFY2(cause.contains(part), qPrintable(cause));
    // The simulated focuser lies beside this test: it is offered, and
    // declined, so nothing opened.
    QVERIFY2(f.messageTexts().first().contains(QStringLiteral("Use the Simulated Focuser")),
             qPrintable(f.messageTexts().first()));
    QCOMPARE(f.state().ZelcorConnected, std::int16_t(0));
    QVERIFY(!f.window().windowTitle().contains(QStringLiteral("simulated")));
}

void StartupMessagesTest::acceptingTheSimulatedFocuserOpensIt()
{
    setScriptedAnswer(true);
    ZelcorBinding binding{QString()};
    WindowFixture f;
    f.open(binding);

    QCOMPARE(f.messageTexts().size(), 1);
    QVERIFY(binding.isSimulated());
    QVERIFY(f.state().ZelcorConnected != 0);
    QCOMPARE(f.ui().lblStat->text(), QStringLiteral("Status: Zelcor adapter found"));
    QVERIFY2(f.window().windowTitle().endsWith(QStringLiteral("(simulated focuser)")),
             qPrintable(f.window().windowTitle()));
    f.close();
}

void StartupMessagesTest::titleSaysSimulatedOnlyForTheSimulator()
{
    {
        ZelcorBinding binding(qEnvironmentVariable("NELVARIS_SIMULATOR"));
        WindowFixture f;
        f.open(binding);
        QVERIFY(f.messages().isEmpty());
        QVERIFY2(f.window().windowTitle().endsWith(QStringLiteral("(simulated focuser)")),
                 qPrintable(f.window().windowTitle()));
        f.close();
    }
    WindowFixture f;
    f.open();
    QVERIFY(!f.window().windowTitle().contains(QStringLiteral("simulated")));
}

// The missing-library box is a designed message box with OK: Enter dismisses
// it and nothing is loaded; the simulated focuser is a second button only.
void StartupMessagesTest::theBoxKeepsOKAsItsDefault()
{
    ZelcorBinding binding{QString()};
    WindowFixture f;
    const MessageSink fixtureSink = setMessageSink({});
    QStringList buttons;
    QString defaultButton;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        for (QAbstractButton *button : box->buttons())
            buttons << button->text().remove(QLatin1Char('&'));
        defaultButton = box->defaultButton() ? box->defaultButton()->text().remove(QLatin1Char('&')) : QString();
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll.start();
    f.open(binding);
    setMessageSink(fixtureSink);

    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Use the Simulated Focuser")}));
    QCOMPARE(defaultButton, QStringLiteral("OK"));
    QVERIFY(!binding.isSimulated());
    QCOMPARE(f.state().ZelcorConnected, std::int16_t(0));
    QVERIFY(!f.window().windowTitle().contains(QStringLiteral("simulated")));
}

// Started on the simulated focuser while another program held the adapter,
// the window opens it later by Connect Interface: the title says so then.
void StartupMessagesTest::aSimulatorOpenedLaterIsAnnounced()
{
    ZelcorBinding binding(qEnvironmentVariable("NELVARIS_SIMULATOR"));
    WindowFixture f;
    {
        focuser::AdapterLock otherProgram;
        std::string error;
        QVERIFY2(otherProgram.acquire(error), error.c_str());
        f.open(binding);
        QCOMPARE(f.state().ZelcorConnected, std::int16_t(0));
        QVERIFY(!f.window().windowTitle().contains(QStringLiteral("simulated")));
    }
    f.ui().cmdConnectIF->click();

    QVERIFY(f.state().ZelcorConnected != 0);
    QVERIFY2(f.window().windowTitle().endsWith(QStringLiteral("(simulated focuser)")),
             qPrintable(f.window().windowTitle()));
    QCOMPARE(f.messageTexts().last(), QStringLiteral("Zelcor adapter found!"));
    f.close();
}

QTEST_MAIN(StartupMessagesTest)
#include "test_startupmessages.moc"
