// The settings file: texts come back exactly as written, by this and by a
// fresh reader; damaged or missing files give defaults instead of failures.

#include "window/settings/SettingsStore.h"

#include "window/settings/Keys.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {

// A missing or unopenable file gives the marker text rather than an empty array, so it can never
// compare equal to real content, empty content included.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeContent(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Comparing the written count with the size catches a short write. These checks return from
    // this helper only, so the calling test goes on with the failure already recorded.
    QCOMPARE(file.write(content), content.size());
}

// QSettings keeps one parse per file in a process; a copy under a name of its
// own is parsed afresh, as the next start would. The copy's groups and keys,
// or "damaged".
QString freshParse(const QString &path)
{
    // Each QTemporaryDir gets a new unique folder, so the copy's path has never been parsed in
    // this process. The folder and copy are removed when the function returns.
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("copy.ini"));
    // QFile::copy refuses to overwrite, but the scratch folder is new and empty, so this fails
    // only when the source cannot be copied.
    if (!QFile::copy(path, copy))
        return QStringLiteral("<missing>");
    QSettings settings(copy, QSettings::IniFormat);
    // Listing every key reads every section, so damage that QSettings notices only on first access
    // is seen before status() is checked. A clean copy gives its keys joined by blanks, for
    // example "User/Note2 User/PollTime".
    const QStringList keys = settings.allKeys();
    return settings.status() == QSettings::NoError ? keys.join(QLatin1Char(' ')) : QStringLiteral("damaged");
}

// Whether QSettings can parse the file, and parse it again after saving it:
// what the program needs of a settings file.
bool survivesASave(const QString &path)
{
    // Builds its own copy so the original file is never rewritten by this check.
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("copy.ini"));
    if (!QFile::copy(path, copy))
        return false;
    {
        QSettings settings(copy, QSettings::IniFormat);
        // Reading all keys first makes status() reflect the whole file, not only what was read so
        // far.
        settings.allKeys();
        if (settings.status() != QSettings::NoError)
            return false;
        // A change gives QSettings something to write back when it is destroyed at the closing
        // brace, which runs the save this check is about.
        settings.setValue(QStringLiteral("Probe/Key"), QStringLiteral("1"));
    }
    // The copy is now rewritten, and freshParse copies it again under a new name, so the reread
    // cannot come from the parse made above.
    return freshParse(copy) != QLatin1String("damaged");
}

// Warnings and other messages, caught for the life of the scope.
class MessageCatcher {
public:
    // The previous handler is kept and restored on destruction, so catchers can nest within
    // scopes; copying is deleted because two copies would each restore it.
    MessageCatcher() { previous_ = qInstallMessageHandler(&MessageCatcher::catchMessage); }
    ~MessageCatcher() { qInstallMessageHandler(previous_); }
    MessageCatcher(const MessageCatcher &) = delete;
    MessageCatcher &operator=(const MessageCatcher &) = delete;
    // The list is a function-local static shared by all catchers and never cleared by them, so
    // callers clear it before a run, as fuzzedFilesAlwaysSave does.
    static QStringList &messages()
    {
        static QStringList caught;
        return caught;
    }

private:
    // Type and context are dropped, so debug output and warnings land in the same list. Nothing is
    // passed on to the previous handler while the catcher lives.
    static void catchMessage(QtMsgType, const QMessageLogContext &, const QString &message) { messages() << message; }
    QtMessageHandler previous_;
};

} // namespace

// Qt Test runs each private slot as one test, calling init() before each so every test gets a
// folder of its own.
class TestSettingsStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void textsRoundTrip_data();
    void textsRoundTrip();
    void defaultFileLivesInConfigFolder();
    void keysLiveInUserGroup();
    void writeReplacesAndKeepsOtherKeys();
    void handEditedValuesComeBackAsText_data();
    void handEditedValuesComeBackAsText();
    void missingFileGivesDefaults();
    void unreadableFileGivesDefaults();
    void damagedFileIsSetAside_data();
    void damagedFileIsSetAside();
    void earlierSetAsideFilesAreKept();
    void fuzzedFilesAlwaysSave();
    void fileDamagedDuringTheRunIsSaved();
    void failedSaveIsReported();
    void saveReplacesTheFileInOneStep();
    void journalRecordsOrder();

private:
    // The file sits in the current test's folder, so no test sees another's file; the name is also
    // the only entry saveReplacesTheFileInOneStep expects to find.
    QString iniPath() const { return dir_->filePath(QStringLiteral("test.ini")); }
    void writeFile(const QByteArray &content) const;

    QTemporaryDir configHome_;
    // Held by pointer so init() can replace it; the replaced QTemporaryDir deletes the previous
    // test's folder.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestSettingsStore::initTestCase()
{
    // QSettings picks its folders once, on first use; point them at a scratch
    // folder before that so the user's own settings are never touched.
    QVERIFY(configHome_.isValid());
    // defaultFileLivesInConfigFolder relies on this: a store made without a path is expected at
    // Nelvar/Nelvar.ini under this folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome_.path()));
}

void TestSettingsStore::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestSettingsStore::writeFile(const QByteArray &content) const
{
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void TestSettingsStore::textsRoundTrip_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("plain") << QStringLiteral("Focuser 1");
    QTest::newRow("empty") << QStringLiteral("");
    QTest::newRow("equals") << QStringLiteral("a=b");
    QTest::newRow("semicolon") << QStringLiteral("a;b");
    QTest::newRow("hash") << QStringLiteral("#not a comment");
    QTest::newRow("comma") << QStringLiteral("1,5");
    QTest::newRow("comma and blank, like a list") << QStringLiteral("a, b");
    QTest::newRow("leading and trailing blanks") << QStringLiteral("  padded\t ");
    QTest::newRow("blanks only") << QStringLiteral("   ");
    QTest::newRow("at sign first") << QStringLiteral("@Variant(abc)");
    QTest::newRow("byte array look-alike") << QStringLiteral("@ByteArray(x)");
    QTest::newRow("backslashes") << QStringLiteral("C:\\Temp\\new\\x.ini\\");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\" 'there'");
    QTest::newRow("brackets") << QStringLiteral("[User]");
    QTest::newRow("line break") << QStringLiteral("one\ntwo\r\n");
    QTest::newRow("non-ASCII") << QStringLiteral("Sirius — ß ü 日本");
    QTest::newRow("number") << QStringLiteral("0,0003");
    QTest::newRow("flag") << QStringLiteral("True");
}

void TestSettingsStore::textsRoundTrip()
{
    QFETCH(QString, text);
    const QString fallback = QStringLiteral("<default>");
    {
        SettingsStore store(iniPath());
        store.write(QStringLiteral("Value"), text);
        // The fallback differs from every row's text, so the empty row cannot pass by getting the
        // fallback back.
        QCOMPARE(store.read(QStringLiteral("Value"), fallback), text);
        QVERIFY(store.sync());
    }

    QSettings fresh(iniPath(), QSettings::IniFormat);
    // Read straight through QSettings, bypassing the store: values go under the User group.
    QCOMPARE(fresh.value(QStringLiteral("User/Value")).toString(), text);
    // A new store on the same file, as the next start would make, must also read the text
    // unchanged.
    SettingsStore reopened(iniPath());
    QCOMPARE(reopened.read(QStringLiteral("Value"), fallback), text);
}

void TestSettingsStore::defaultFileLivesInConfigFolder()
{
    SettingsStore store;
    const QString expected = configHome_.filePath(QStringLiteral("Nelvar/Nelvar.ini"));
    QCOMPARE(store.fileName(), expected);

    store.write(QStringLiteral("Probe"), QStringLiteral("42"));
    QVERIFY(store.sync());
    QSettings fresh(expected, QSettings::IniFormat);
    QCOMPARE(fresh.value(QStringLiteral("User/Probe")).toString(), QStringLiteral("42"));
}

void TestSettingsStore::keysLiveInUserGroup()
{
    {
        SettingsStore store(iniPath());
        store.write(QStringLiteral("StepSize"), QStringLiteral("10"));
        store.write(QStringLiteral("Backlash"), QStringLiteral("3"));
        QVERIFY(store.sync());
    }
    QSettings fresh(iniPath(), QSettings::IniFormat);
    // Only the User group exists and nothing sits at top level.
    QCOMPARE(fresh.childGroups(), QStringList{QStringLiteral("User")});
    QVERIFY(fresh.childKeys().isEmpty());
    fresh.beginGroup(QStringLiteral("User"));
    QStringList keys = fresh.childKeys();
    // Sorted so the check does not depend on the order QSettings lists keys.
    keys.sort();
    QCOMPARE(keys, (QStringList{QStringLiteral("Backlash"), QStringLiteral("StepSize")}));
}

void TestSettingsStore::writeReplacesAndKeepsOtherKeys()
{
    {
        SettingsStore store(iniPath());
        store.write(QStringLiteral("A"), QStringLiteral("first"));
        store.write(QStringLiteral("B"), QStringLiteral("kept"));
        QVERIFY(store.sync());
    }
    {
        // This store writes only A; B, from the earlier save, must survive the second save.
        SettingsStore store(iniPath());
        store.write(QStringLiteral("A"), QStringLiteral("second"));
        QVERIFY(store.sync());
    }
    SettingsStore reopened(iniPath());
    QCOMPARE(reopened.read(QStringLiteral("A"), QString()), QStringLiteral("second"));
    QCOMPARE(reopened.read(QStringLiteral("B"), QString()), QStringLiteral("kept"));
}

void TestSettingsStore::handEditedValuesComeBackAsText_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");

    // Raw lines written by hand bypass QSettings' own quoting. An unquoted "a, b" must come back
    // as that one text, and a @ByteArray value as its inner text "raw".
    QTest::newRow("unquoted list") << QByteArray("Value=a, b") << QStringLiteral("a, b");
    QTest::newRow("byte array") << QByteArray("Value=@ByteArray(raw)") << QStringLiteral("raw");
    QTest::newRow("empty") << QByteArray("Value=") << QStringLiteral("");
    QTest::newRow("quoted") << QByteArray("Value=\" x \"") << QStringLiteral(" x ");
}

void TestSettingsStore::handEditedValuesComeBackAsText()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    writeFile("[User]\n" + line + "\n");
    SettingsStore store(iniPath());
    QCOMPARE(store.read(QStringLiteral("Value"), QStringLiteral("<default>")), expected);
}

void TestSettingsStore::missingFileGivesDefaults()
{
    SettingsStore store(iniPath());
    QCOMPARE(store.read(QStringLiteral("Anything"), QStringLiteral("fallback")), QStringLiteral("fallback"));
    // Reading alone must not create the file.
    QVERIFY(!QFileInfo::exists(iniPath())); // reading creates nothing
}

void TestSettingsStore::unreadableFileGivesDefaults()
{
    writeFile("[User]\nSecret=1\n");
    QVERIFY(QFile::setPermissions(iniPath(), QFileDevice::Permissions()));
    QFile probe(iniPath());
    // The probe shows whether removing all permissions really made the file unreadable; when it is
    // still readable the test is skipped.
    if (probe.open(QIODevice::ReadOnly))
        QSKIP("file stays readable without permissions (running as root)");

    SettingsStore store(iniPath());
    QCOMPARE(store.read(QStringLiteral("Secret"), QStringLiteral("fallback")), QStringLiteral("fallback"));
    store.write(QStringLiteral("Other"), QStringLiteral("2"));
    // Registered before sync so the expected warning is not a failure; Qt Test also fails the test
    // if this warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be saved")));
    QVERIFY(!store.sync());
}

void TestSettingsStore::damagedFileIsSetAside_data()
{
    QTest::addColumn<QByteArray>("content");

    // QSettings finds some of these only when a key of the damaged section is
    // first read, others when the file is opened; the key ending in a slash it
    // reads, but writes back in a form it cannot read.
    const QByteArray start = "[User]\nPollTime=500\nNote2=kept\n";
    // Every row keeps the same two readable keys, which must survive; the last row puts the damage
    // before them, in another section.
    QTest::newRow("line without equals sign") << start + "this line has no equals sign\n";
    QTest::newRow("key ending in a slash") << start + "Top/=3\n";
    QTest::newRow("binary junk") << start + "\x01\x02\xff\xfe binary junk\n; a comment\n";
    QTest::newRow("junk section") << start + "[\xef\xbf\xbd\xef\xbf\xbdg\xef\xbf\xbd]\nA=1\nbroken\n";
    QTest::newRow("section without end bracket") << start + "[Other\nA=1\n";
    QTest::newRow("junk in another section") << "[Other]\nbroken\n" + start;
}

void TestSettingsStore::damagedFileIsSetAside()
{
    QFETCH(QByteArray, content);
    writeContent(iniPath(), content);
    // The warning names the set-aside copy; any "could not be saved" warning fails the test at
    // once.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is damaged; kept as .*damaged")));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("could not be saved")));

    // Constructing the store alone, before any sync, already leaves the damaged bytes in
    // test.ini.damaged and a file that parses with only the readable keys, as the next checks
    // show.
    SettingsStore store(iniPath());
    // What could be read is kept; the damaged file is kept as it was.
    QCOMPARE(store.read(QStringLiteral("PollTime"), QString()), QStringLiteral("500"));
    QCOMPARE(store.read(QStringLiteral("Note2"), QString()), QStringLiteral("kept"));
    QCOMPARE(contentOf(iniPath() + QStringLiteral(".damaged")), content);
    // A clean file at once, and after the next save.
    QCOMPARE(freshParse(iniPath()), QStringLiteral("User/Note2 User/PollTime"));
    store.write(QStringLiteral("Note3"), QStringLiteral("new"));
    QVERIFY(store.sync());
    // After the save the new key joins the kept ones and the file still parses.
    QCOMPARE(freshParse(iniPath()), QStringLiteral("User/Note2 User/Note3 User/PollTime"));
}

void TestSettingsStore::earlierSetAsideFilesAreKept()
{
    // With .damaged and .damaged.2 already present, the first run's damaged file goes to
    // .damaged.1, and the second, with .1 and .2 taken, goes to .damaged.3.
    const QString kept = iniPath() + QStringLiteral(".damaged");
    writeContent(kept, "first");
    writeContent(kept + QStringLiteral(".2"), "third");
    // Each run finds a damaged file again and keeps it beside the others.
    const QString expected[] = {kept + QStringLiteral(".1"), kept + QStringLiteral(".3")};
    for (const QString &aside : expected) {
        // The line without an equals sign makes the file damaged, and the aside path inside it
        // makes each run's bytes differ, so the check below proves which run ended in which file.
        const QByteArray content = "[User]\nPollTime=500\nbroken " + aside.toUtf8() + "\n";
        writeContent(iniPath(), content);
        // Each expected message is matched once, so every run registers its own.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is damaged; kept as")));
        SettingsStore store(iniPath());
        QVERIFY(store.sync());
        QCOMPARE(contentOf(aside), content);
    }
    // Files set aside earlier are left as they were.
    QCOMPARE(contentOf(kept), QByteArray("first"));
    QCOMPARE(contentOf(kept + QStringLiteral(".2")), QByteArray("third"));
    QCOMPARE(freshParse(iniPath()), QStringLiteral("User/PollTime"));
}

void TestSettingsStore::fuzzedFilesAlwaysSave()
{
    // A file the program wrote, damaged at random: bytes changed, dropped and
    // inserted, favouring the ones that matter to the INI syntax.
    QByteArray clean = "[User]\n";
    // A file holding every key the program knows, each with its name's length as value, for
    // example a line PollTime=8.
    for (const QString &key : keys::all())
        clean += key.toUtf8() + "=" + QByteArray::number(key.size()) + "\n";
    // The bytes that INI syntax gives meaning to, plus one control byte and one high byte.
    const QByteArray special = "[]=\\\"%;\n\r,@ \x01\xff";
    // A fixed seed makes the 200 runs the same every time, so the run number in a failure message
    // reproduces it.
    QRandomGenerator random(20240611);
    // Counts the runs judged damaged; after the loop it must be above 20 and below 180 of 200, so
    // that both clean and damaged files were tried.
    int damaged = 0;
    for (int run = 0; run < 200; ++run) {
        QByteArray content = clean;
        // One to five changes, as bounded() excludes its upper end. Each change uses a special
        // byte half the time, otherwise any byte, and then replaces, removes or inserts.
        for (int change = random.bounded(1, 6); change > 0; --change) {
            // The clean file is far longer than five bytes, so removals never empty it and the
            // position is always in range.
            const int at = random.bounded(int(content.size()));
            const char byte =
                random.bounded(2) ? special.at(random.bounded(int(special.size()))) : char(random.bounded(256));
            switch (random.bounded(3)) {
            case 0:
                content[at] = byte;
                break;
            case 1:
                content.remove(at, 1);
                break;
            default:
                content.insert(at, byte);
                break;
            }
        }
        // A folder per run: no file name or parse is shared between runs.
        const QString folder = dir_->filePath(QString::number(run));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/Nelvar.ini");
        writeContent(path, content);
        // A section left unclosed ("[User") is damage too, though QSettings
        // says nothing of it.
        const QList<QByteArray> lines = content.split('\n');
        const bool unclosedSection = std::any_of(lines.cbegin(), lines.cend(), [](const QByteArray &line) {
            const QByteArray t = line.trimmed();
            return t.startsWith('[') && !t.contains(']');
        });
        // The judgement is made on a copy before the store opens the file, so it does not depend
        // on what the store does.
        const bool unparsable = !survivesASave(path) || unclosedSection;
        damaged += unparsable;

        // The list is static, so the previous run's messages must be cleared here.
        MessageCatcher::messages().clear();
        bool saved = false;
        {
            // The catcher's scope encloses the store's, so messages from constructing the store
            // and from its destruction are caught too.
            MessageCatcher catcher;
            SettingsStore store(path);
            store.write(keys::PollTime, QStringLiteral("321"));
            saved = store.sync();
        }
        // Percent-encoding turns the control and high bytes into printable text in the failure
        // message.
        const QString context =
            QStringLiteral("run %1: %2").arg(run).arg(QString::fromLatin1(content.toPercentEncoding()));
        QVERIFY2(saved, qPrintable(context));
        QVERIFY2(!MessageCatcher::messages().join(QLatin1Char('\n')).contains(QLatin1String("could not be saved")),
                 qPrintable(context));
        QVERIFY2(freshParse(path) != QLatin1String("damaged"), qPrintable(context));
        // A set-aside copy must exist exactly when the file was judged damaged: clean files are
        // never set aside.
        QVERIFY2(QFileInfo::exists(path + QStringLiteral(".damaged")) == unparsable, qPrintable(context));
        if (unparsable)
            QCOMPARE(contentOf(path + QStringLiteral(".damaged")), content);
    }
    // The runs must have tried both kinds of file.
    QVERIFY2(damaged > 20 && damaged < 180, qPrintable(QString::number(damaged)));
}

void TestSettingsStore::fileDamagedDuringTheRunIsSaved()
{
    writeContent(iniPath(), "[User]\nPollTime=500\n");
    SettingsStore store(iniPath());
    QCOMPARE(store.read(QStringLiteral("PollTime"), QString()), QStringLiteral("500"));
    // Someone else writes a damaged file meanwhile.
    writeContent(iniPath(), "[User]\nPollTime=600\nNote1=theirs\nbroken line\n");
    store.write(QStringLiteral("Note2"), QStringLiteral("ours"));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("could not be saved")));
    QVERIFY(store.sync());
    // The other writer's Note1 and the store's own Note2 are both saved, and the damaged line is
    // gone.
    QCOMPARE(freshParse(iniPath()), QStringLiteral("User/Note1 User/Note2 User/PollTime"));
    QSettings saved(iniPath(), QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("User/Note2")).toString(), QStringLiteral("ours"));
}

void TestSettingsStore::failedSaveIsReported()
{
    // A regular file where the folder should be: no one can create the file,
    // not even root.
    const QString blocker = dir_->filePath(QStringLiteral("blocker"));
    // A regular file named blocker makes blocker/sub impossible to create, whatever the
    // permissions.
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    SettingsStore store(blocker + QStringLiteral("/sub/test.ini"));
    store.write(QStringLiteral("Key"), QStringLiteral("value"));
    // The warning is expected to carry the QSettings status AccessError.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be saved.*AccessError")));
    QVERIFY(!store.sync());
}

void TestSettingsStore::saveReplacesTheFileInOneStep()
{
    // A save writes a new file beside the old one and renames it over it, so
    // the file on disk is always one whole save: the old file's inode, still
    // open here, keeps the old content to the end.
    writeContent(iniPath(), "[User]\nPollTime=500\n");
    QFile before(iniPath());
    QVERIFY(before.open(QIODevice::ReadOnly));
    struct stat old {};
    // The inode of the file as it was before the save, read through the descriptor held open.
    QCOMPARE(::fstat(before.handle(), &old), 0);

    SettingsStore store(iniPath());
    store.write(QStringLiteral("PollTime"), QStringLiteral("600"));
    QVERIFY(store.sync());

    struct stat now {};
    QCOMPARE(::stat(QFile::encodeName(iniPath()).constData(), &now), 0);
    // A different inode shows that the name now points to a new file, not to the old one rewritten
    // in place.
    QVERIFY(now.st_ino != old.st_ino);
    // Afterwards the test.ini folder is listed, hidden files included, so any temporary or lock
    // file left by the save would fail the check.
    QCOMPARE(before.readAll(), QByteArray("[User]\nPollTime=500\n"));
    // Nothing else is left behind.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("test.ini")});
}

void TestSettingsStore::journalRecordsOrder()
{
    SettingsStore store(iniPath());
    store.read(QStringLiteral("Speed"), QStringLiteral("1"));
    store.write(QStringLiteral("Speed"), QStringLiteral("2"));
    store.read(QStringLiteral("Position"), QStringLiteral("0"));
    store.write(QStringLiteral("Speed"), QStringLiteral("3"));
    const QStringList expected{QStringLiteral("R Speed"), QStringLiteral("W Speed"), QStringLiteral("R Position"),
                               QStringLiteral("W Speed")};
    // Each read and write is recorded in call order as "R key" or "W key", reads with a fallback
    // included, and a repeated write is recorded again.
    QCOMPARE(store.journal(), expected);
    // The journal belongs to one store object, not to the file: a new store on the same file
    // starts empty.
    QVERIFY(SettingsStore(iniPath()).journal().isEmpty());
}

// No GUI application is created, since these tests use no windows.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settingsstore.moc"
