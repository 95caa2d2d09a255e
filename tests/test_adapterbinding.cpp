// The adapter binding: where the library is looked for, what happens when it
// is missing or incomplete, and that calls reach a real loaded library.
#include "adapter/LibraryLocation.h"
#include "adapter/ZelcorBinding.h"
#include "support/FakeZelcor.h"
#include "window/form/FormTimer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

namespace {
// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Records whether the variable was set at all before overwriting it, so the destructor can
    // tell a variable set to an empty value from one that was absent and put back exactly the
    // earlier state.
    ScopedEnv(const char *name, const QByteArray &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    // Restores on scope exit, so a test that fails part way through still leaves LD_LIBRARY_PATH
    // as it found it for the tests that follow.
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char *name_;
    bool had_;
    QByteArray old_;
};
} // namespace

class AdapterBindingTest : public QObject {
    Q_OBJECT
private slots:
    void unusableLibraryFailsEveryCall_data();
    void unusableLibraryFailsEveryCall();
    void simulatedFocuserAnswers();
    void fakeSeesEveryCallWithItsArgument();
    void libraryIsLookedForInItsPlaces();
    void simulatorIsFoundBesideOrInTheInstalledTree_data();
    void simulatorIsFoundBesideOrInTheInstalledTree();
    void currentDirectoryIsNeverSearched_data();
    void currentDirectoryIsNeverSearched();
    void missingLibraryIsToldOnce_data();
    void missingLibraryIsToldOnce();
    void systemFoldersComeFromLdSoConf();
    void loadingPrintsNothingUnlessAsked();
    void timerWithPeriodZeroNeverTicks();
    void enablingAnEnabledTimerDoesNotRestartIt();
};

// Three ways a library can be unusable: a path to no file, a real shared object without the
// adapter's entry points, and an empty path.
void AdapterBindingTest::unusableLibraryFailsEveryCall_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("no such file") << QStringLiteral("/nonexistent/libZelcor_DLL.so");
    // A real library that has none of the adapter's functions.
    QTest::newRow("lacks the functions") << QStringLiteral("libm.so.6");
    QTest::newRow("nothing configured") << QString();
}

// Every entry point, Open included, must return 0 on an unusable binding, and Zelcor_MicPosition
// must leave the caller's buffer untouched.
void AdapterBindingTest::unusableLibraryFailsEveryCall()
{
    QFETCH(QString, path);
    ZelcorBinding zelcor(path);
    QCOMPARE(zelcor.Zelcor_Open(), 0);
    QVERIFY(!zelcor.isLoaded());
    QVERIFY(!zelcor.errorString().isEmpty());
    QCOMPARE(zelcor.Zelcor_Reset(), 0);
    QCOMPARE(zelcor.Zelcor_FocuserForward(), 0);
    QCOMPARE(zelcor.Zelcor_FocuserSpeed(255), 0);
    QCOMPARE(zelcor.Zelcor_PWMFreq(3), 0);
    QCOMPARE(zelcor.Zelcor_Close(), 0);
    MicBuffer buffer;
    // The 0xAB filler lets the loop below tell a buffer the call never wrote from one it filled
    // with zeros.
    buffer.fill(0xAB);
    QCOMPARE(zelcor.Zelcor_MicPosition(buffer), 0);
    for (std::uint8_t byte : buffer)
        QCOMPARE(byte, std::uint8_t(0xAB));
}

// Loads the simulator named by NELVARIS_SIMULATOR and expects a reading such as "-12.3456": an
// optional minus, digits, a point and exactly four decimals.
void AdapterBindingTest::simulatedFocuserAnswers()
{
    ZelcorBinding zelcor(qEnvironmentVariable("NELVARIS_SIMULATOR"));
    QCOMPARE(zelcor.Zelcor_Open(), 1);
    QVERIFY(zelcor.isLoaded());
    // Zero-initialised so the bytes after the reading end the C string read on the next line.
    MicBuffer buffer{};
    zelcor.Zelcor_MicPosition(buffer);
    const QByteArray text(reinterpret_cast<const char *>(buffer.data()));
    QVERIFY2(QRegularExpression(QStringLiteral("^-?\\d+\\.\\d{4}$")).match(QString::fromLatin1(text)).hasMatch(),
             text.constData());
    QCOMPARE(zelcor.Zelcor_FocuserSpeed(255), 1);
    QCOMPARE(zelcor.Zelcor_Close(), 1);
}

// A queued result answers one call only: the first Zelcor_LEDGreen gets the queued 0 and the
// second gets the fake's usual 1, while calls() records each call in order with its argument in
// parentheses.
void AdapterBindingTest::fakeSeesEveryCallWithItsArgument()
{
    FakeZelcor &fake = FakeZelcor::instance();
    fake.reset();
    fake.queueResults("Zelcor_LEDGreen", {0});
    ZelcorBinding zelcor(fake.entryPoints());
    QCOMPARE(zelcor.Zelcor_Open(), 1);
    QCOMPARE(zelcor.Zelcor_PWMFreq(2), 1);
    QCOMPARE(zelcor.Zelcor_LEDGreen(), 0);
    QCOMPARE(zelcor.Zelcor_LEDGreen(), 1);
    QCOMPARE(fake.calls(), (QStringList{"Zelcor_Open", "Zelcor_PWMFreq(2)", "Zelcor_LEDGreen", "Zelcor_LEDGreen"}));
}

// Search order: with nothing present the result is empty and a warning names where it looked; a
// file in an LD_LIBRARY_PATH folder is found; a file beside the executable then wins over it; a
// path given in the choice comes back as is, even though /opt/x/libZ.so does not exist.
void AdapterBindingTest::libraryIsLookedForInItsPlaces()
{
    QTemporaryDir exeDir;
    QTemporaryDir onPath;
    const QString beside = QDir(exeDir.path()).filePath(adapter::adapterLibraryFileName());
    const QString found = QDir(onPath.path()).filePath(adapter::adapterLibraryFileName());
    const ScopedEnv path("LD_LIBRARY_PATH", onPath.path().toLocal8Bit());
    // Nowhere: no path at all, and a word why.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was not found: looked in"));
    QCOMPARE(adapter::adapterLibraryPath({}, exeDir.path()), QString());
    // Opening for writing creates an empty file; its presence alone is what the lookup checks.
    QFile(found).open(QIODevice::WriteOnly);
    QCOMPARE(adapter::adapterLibraryPath({}, exeDir.path()), found);
    QFile(beside).open(QIODevice::WriteOnly);
    QCOMPARE(adapter::adapterLibraryPath({}, exeDir.path()), beside);
    QCOMPARE(adapter::adapterLibraryPath({QStringLiteral("/opt/x/libZ.so"), true}, exeDir.path()),
             QStringLiteral("/opt/x/libZ.so"));
}

void AdapterBindingTest::simulatorIsFoundBesideOrInTheInstalledTree_data()
{
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("expectBeside");
    QTest::newRow("build tree") << true << false << true;
    QTest::newRow("installed tree") << false << true << false;
    QTest::newRow("both: the executable's own folder first") << true << true << true;
    // The error then names where an installed program expects it.
    QTest::newRow("neither") << false << false << false;
}

// Builds a prefix with the executable folder bin/ and the simulator's installed place reached from
// it through SIMULATOR_DIR_FROM_EXECUTABLE, copies the simulator into the wanted places, and
// checks which path is chosen and that it opens.
void AdapterBindingTest::simulatorIsFoundBesideOrInTheInstalledTree()
{
    QFETCH(bool, beside);
    QFETCH(bool, installed);
    QFETCH(bool, expectBeside);
    // A prefix laid out as an installed tree, with the executable in bin/.
    QTemporaryDir prefix;
    const QDir bin(QDir(prefix.path()).filePath(QStringLiteral("bin")));
    const QString besidePath = bin.filePath(QStringLiteral(SIMULATOR_FILE_NAME));
    const QString installedPath =
        QDir::cleanPath(bin.filePath(QStringLiteral(SIMULATOR_DIR_FROM_EXECUTABLE "/" SIMULATOR_FILE_NAME)));
    // The installed place must lie outside bin/ yet inside the prefix, so the two candidates
    // differ and the temporary directory removes both.
    QVERIFY(!installedPath.startsWith(bin.path()));
    QVERIFY(installedPath.startsWith(prefix.path()));
    // Both folders are made in every row, so only the presence of the file decides the choice.
    for (const auto &[wanted, path] : {std::pair{beside, besidePath}, std::pair{installed, installedPath}}) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (wanted)
            QVERIFY(QFile::copy(qEnvironmentVariable("NELVARIS_SIMULATOR"), path));
    }
    const QString chosen = adapter::adapterLibraryPath({{}, true}, bin.path());
    QCOMPARE(chosen, expectBeside ? besidePath : installedPath);
    ZelcorBinding zelcor(chosen);
    // Registered before Open, since the load failure is reported when the library is first opened,
    // not when the binding is built.
    if (!beside && !installed)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot load the adapter library"));
    QCOMPARE(zelcor.Zelcor_Open() != 0, beside || installed);
    zelcor.Zelcor_Close();
}

// Empty, ".", lone and trailing colons and relative names: each would point the lookup at the
// current directory or a folder below it.
void AdapterBindingTest::currentDirectoryIsNeverSearched_data()
{
    QTest::addColumn<QByteArray>("ldLibraryPath");
    for (const char *value : {"", ".", ":", "/nonexistent:", "sub", "./sub", "sub/../sub"})
        QTest::addRow("LD_LIBRARY_PATH=\"%s\"", value) << QByteArray(value);
}

// A working library sits in the current directory and in its sub/ folder; whatever LD_LIBRARY_PATH
// holds, the chosen path must be empty and Open must fail.
void AdapterBindingTest::currentDirectoryIsNeverSearched()
{
    QFETCH(QByteArray, ldLibraryPath);
    QTemporaryDir cwd;
    QTemporaryDir exeDir;
    // A working adapter library in the current directory, or in a folder that
    // a relative entry of LD_LIBRARY_PATH names, must not be picked up.
    QVERIFY(QDir(cwd.path()).mkdir(QStringLiteral("sub")));
    for (const QString &folder : {cwd.path(), cwd.filePath(QStringLiteral("sub"))}) {
        QVERIFY(QFile::copy(qEnvironmentVariable("NELVARIS_SIMULATOR"),
                            QDir(folder).filePath(adapter::adapterLibraryFileName())));
    }
    const ScopedEnv path("LD_LIBRARY_PATH", ldLibraryPath);
    const QString before = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was not found: looked in"));
    const QString chosen = adapter::adapterLibraryPath({}, exeDir.path());
    ZelcorBinding zelcor(chosen);
    const bool opened = zelcor.Zelcor_Open() != 0;
    // The old directory is restored before any check, because a failing QVERIFY returns at once
    // and would leave the process in a temporary directory that is about to be deleted.
    QDir::setCurrent(before);
    QVERIFY2(chosen.isEmpty(), qPrintable(chosen));
    QVERIFY(!opened);
}

namespace {
// A namespace-level list because a QtMessageHandler is a plain function pointer with no room for
// context.
QStringList g_warnings;
void collectWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
}
} // namespace

// With nothing given the warning must name the lookup, the --simulate and --adapter options and
// /usr/local/lib; with a given missing file it must say there is no file and name its folder.
void AdapterBindingTest::missingLibraryIsToldOnce_data()
{
    QTest::addColumn<bool>("givenPath");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("found nowhere") << false
                                   << QStringList{"was not found", "--simulate", "--adapter", "/usr/local/lib"};
    QTest::newRow("--adapter naming a missing file") << true << QStringList{"no file", "/nonexistent/"};
}

// One warning says what is missing and what to do; nothing names a file that
// was never asked for (the loader's other names and folders for it).
void AdapterBindingTest::missingLibraryIsToldOnce()
{
    QFETCH(bool, givenPath);
    QFETCH(QStringList, told);
    QTemporaryDir exeDir;
    QTemporaryDir emptyOnPath;
    const ScopedEnv path("LD_LIBRARY_PATH", emptyOnPath.path().toLocal8Bit());
    adapter::LibraryChoice choice;
    if (givenPath)
        choice.adapterPath = QStringLiteral("/nonexistent/") + adapter::adapterLibraryFileName();
    g_warnings.clear();
    // The collector is installed only around building and opening, so exactly the messages of the
    // lookup and the load are counted.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    ZelcorBinding zelcor(adapter::adapterLibraryPath(choice, exeDir.path()));
    const bool opened = zelcor.Zelcor_Open() != 0;
    qInstallMessageHandler(previous);

    QVERIFY(!opened);
    QCOMPARE(g_warnings.size(), 1);
    for (const QString &word : told)
        QVERIFY2(g_warnings.first().contains(word), qPrintable(g_warnings.first()));
    if (!givenPath) {
        QVERIFY2(g_warnings.first().contains(exeDir.path()), qPrintable(g_warnings.first()));
        QVERIFY2(g_warnings.first().contains(emptyOnPath.path()), qPrintable(g_warnings.first()));
    }
    // No warning and no error text may contain "liblib", a file name with the lib prefix added to
    // one that already has it.
    for (const QString &said : g_warnings + QStringList{zelcor.errorString()})
        QVERIFY2(!said.contains(QStringLiteral("liblib")), qPrintable(said));
    QVERIFY(!zelcor.errorString().isEmpty());
}

// Parses a scratch ld.so.conf: text after # is dropped, relative entries are skipped, include
// globs pull in only files matching *.conf, and commas, colons and spaces all separate folders;
// the LD_LIBRARY_PATH entries come first with their empty, "." and relative entries left out.
void AdapterBindingTest::systemFoldersComeFromLdSoConf()
{
    QTemporaryDir etc;
    const auto write = [&](const QString &name, const QByteArray &text) {
        QFile file(etc.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    QVERIFY(QDir(etc.path()).mkdir(QStringLiteral("conf.d")));
    write("ld.so.conf", "# the system's folders\n/opt/a/lib  # trailing note\nrelative/lib\n"
                        "include conf.d/*.conf\n");
    write("conf.d/b.conf", "/opt/b/lib, /opt/c/lib:/opt/a/lib/\n");
    // A file that includes its own folder again is read only so deep.
    write("conf.d/loop.conf", "include *.conf\n");
    write("conf.d/ignored.txt", "/opt/never\n");

    const QStringList folders =
        adapter::librarySearchFolders(QStringLiteral(":/env/lib:.:rel::"), etc.filePath("ld.so.conf"));

    QCOMPARE(folders.mid(0, 4), (QStringList{"/env/lib", "/opt/a/lib", "/opt/b/lib", "/opt/c/lib"}));
    QVERIFY(folders.contains(QStringLiteral("/usr/lib")));
    QVERIFY(!folders.contains(QStringLiteral("/opt/never")));
    for (const QString &folder : folders)
        QVERIFY2(QDir::isAbsolutePath(folder), qPrintable(folder));
}

void AdapterBindingTest::loadingPrintsNothingUnlessAsked()
{
    QStringList printed;
    // Static so the capture-less lambda, which converts to a QtMessageHandler pointer, can reach
    // the list.
    static QStringList *sink = nullptr;
    sink = &printed;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { sink->append(text); });
    const auto load = [] {
        ZelcorBinding zelcor(qEnvironmentVariable("NELVARIS_SIMULATOR"));
        return zelcor.Zelcor_Open() != 0;
    };

    const bool quietOpened = load();
    const QStringList quiet = printed;
    // With the nelvaris.adapter debug category on, the same load must print exactly one line; with
    // it off, nothing at all.
    QLoggingCategory::setFilterRules(QStringLiteral("nelvaris.adapter.debug=true"));
    const bool loudOpened = load();
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    QVERIFY(quietOpened && loudOpened);
    QCOMPARE(quiet, QStringList());
    QCOMPARE(printed.size(), 1);
    QVERIFY2(printed.first().contains(QLatin1String("adapter library loaded")), qPrintable(printed.first()));
}

// A FormTimer enabled before any interval is set does not tick; setting an interval of 5 ms while
// enabled starts it, and disabling stops it, so the count stays fixed afterwards.
void AdapterBindingTest::timerWithPeriodZeroNeverTicks()
{
    FormTimer timer;
    QSignalSpy ticks(&timer, &FormTimer::Timer);
    timer.setEnabled(true);
    QTest::qWait(50);
    QCOMPARE(ticks.count(), 0);
    timer.setInterval(5);
    QTRY_VERIFY(ticks.count() >= 2);
    timer.setEnabled(false);
    const int seen = ticks.count();
    QTest::qWait(30);
    QCOMPARE(ticks.count(), seen);
}

// With a 150 ms interval, re-enabling every 10 ms must not restart the countdown: the first tick
// must still arrive well within a second, whereas a restart on each call would keep it from firing
// until the 2 s loop ran out.
void AdapterBindingTest::enablingAnEnabledTimerDoesNotRestartIt()
{
    FormTimer timer;
    QSignalSpy ticks(&timer, &FormTimer::Timer);
    timer.setInterval(150);
    timer.setEnabled(true);
    QElapsedTimer clock;
    clock.start();
    // Re-enabling over and over must not push the tick back.
    while (ticks.isEmpty() && clock.elapsed() < 2000) {
        timer.setEnabled(true);
        QTest::qWait(10);
    }
    // Exactly one, because the loop stops waiting as soon as the first tick is seen.
    QCOMPARE(ticks.count(), 1);
    QVERIFY(clock.elapsed() < 1000);
}

// Supplies main(); the moc include is needed because the Q_OBJECT test class is declared in this
// .cpp file.
QTEST_MAIN(AdapterBindingTest)
#include "test_adapterbinding.moc"
