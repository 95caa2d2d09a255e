// The settings file: texts come back exactly as written, by this and by a
// fresh reader; damaged or missing files give defaults instead of failures.

#include "settings/SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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
    void garbageLinesKeepOtherKeys();
    void failedSaveIsReported();
    void journalRecordsOrder();

private:
    QString iniPath() const { return m_dir->filePath(QStringLiteral("test.ini")); }
    void writeFile(const QByteArray& content) const;

    QTemporaryDir m_configHome;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingsStore::initTestCase()
{
    // QSettings picks its folders once, on first use; point them at a scratch
    // folder before that so the user's own settings are never touched.
    QVERIFY(m_configHome.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
}

void TestSettingsStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSettingsStore::writeFile(const QByteArray& content) const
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
        QCOMPARE(store.read(QStringLiteral("Value"), fallback), text);
        QVERIFY(store.sync());
    }

    QSettings fresh(iniPath(), QSettings::IniFormat);
    QCOMPARE(fresh.value(QStringLiteral("User/Value")).toString(), text);
    SettingsStore reopened(iniPath());
    QCOMPARE(reopened.read(QStringLiteral("Value"), fallback), text);
}

void TestSettingsStore::defaultFileLivesInConfigFolder()
{
    SettingsStore store;
    const QString expected = m_configHome.filePath(QStringLiteral("Nelvar/Nelvar.ini"));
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
    QCOMPARE(fresh.childGroups(), QStringList{QStringLiteral("User")});
    QVERIFY(fresh.childKeys().isEmpty());
    fresh.beginGroup(QStringLiteral("User"));
    QStringList keys = fresh.childKeys();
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
    QCOMPARE(store.read(QStringLiteral("Anything"), QStringLiteral("fallback")),
             QStringLiteral("fallback"));
    QVERIFY(!QFileInfo::exists(iniPath())); // reading creates nothing
}

void TestSettingsStore::unreadableFileGivesDefaults()
{
    writeFile("[User]\nSecret=1\n");
    QVERIFY(QFile::setPermissions(iniPath(), QFileDevice::Permissions()));
    QFile probe(iniPath());
    if (probe.open(QIODevice::ReadOnly))
        QSKIP("file stays readable without permissions (running as root)");

    SettingsStore store(iniPath());
    QCOMPARE(store.read(QStringLiteral("Secret"), QStringLiteral("fallback")),
             QStringLiteral("fallback"));
    store.write(QStringLiteral("Other"), QStringLiteral("2"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be saved")));
    QVERIFY(!store.sync());
}

void TestSettingsStore::garbageLinesKeepOtherKeys()
{
    writeFile("[User]\n"
              "Before=1\n"
              "this line has no equals sign\n"
              "=value without key\n"
              "\x01\x02\xff\xfe binary junk\n"
              "; a comment\n"
              "After=2\n");
    SettingsStore store(iniPath());
    QCOMPARE(store.read(QStringLiteral("Before"), QString()), QStringLiteral("1"));
    QCOMPARE(store.read(QStringLiteral("After"), QString()), QStringLiteral("2"));
    QCOMPARE(store.read(QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
}

void TestSettingsStore::failedSaveIsReported()
{
    // A regular file where the folder should be: no one can create the file,
    // not even root.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    SettingsStore store(blocker + QStringLiteral("/sub/test.ini"));
    store.write(QStringLiteral("Key"), QStringLiteral("value"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be saved.*AccessError")));
    QVERIFY(!store.sync());
}

void TestSettingsStore::journalRecordsOrder()
{
    SettingsStore store(iniPath());
    store.read(QStringLiteral("Speed"), QStringLiteral("1"));
    store.write(QStringLiteral("Speed"), QStringLiteral("2"));
    store.read(QStringLiteral("Position"), QStringLiteral("0"));
    store.write(QStringLiteral("Speed"), QStringLiteral("3"));
    const QStringList expected{QStringLiteral("R Speed"), QStringLiteral("W Speed"),
                               QStringLiteral("R Position"), QStringLiteral("W Speed")};
    QCOMPARE(store.journal(), expected);
    QVERIFY(SettingsStore(iniPath()).journal().isEmpty());
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settingsstore.moc"
