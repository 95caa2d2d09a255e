// The window's first run on a screen wider than its design width but
// narrower than its full-width default: the whole window shows. Stored
// geometry is applied as stored, even where it reaches off the screen.
#include "support/WindowFixture.h"
#include "window/settings/Keys.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

class TestFirstRunGeometry : public QObject {
    Q_OBJECT
private slots:
    void theFirstRunKeepsTheWholeWindowOnTheScreen();
    void storedGeometryIsAppliedAsStored();
};

void TestFirstRunGeometry::theFirstRunKeepsTheWholeWindowOnTheScreen()
{
    QCOMPARE(QGuiApplication::primaryScreen()->size().width(), 1280);
    WindowFixture f;
    OrvaneFocus &w = f.open();
    QVERIFY2(w.pos().x() >= 0, qPrintable(QString::number(w.pos().x())));
    // The outer width is the client's plus the design's frame (8 pixels).
    const int right = w.pos().x() + w.width() + 8;
    QVERIFY2(right <= 1280, qPrintable(QString::number(right)));
    // It still takes the screen's width, as the design has it.
    QCOMPARE(w.width() + 8, 1280);
}

void TestFirstRunGeometry::storedGeometryIsAppliedAsStored()
{
    WindowFixture f;
    f.preset(keys::Left, QStringLiteral("1965"));
    f.preset(keys::Top, QStringLiteral("3000"));
    f.preset(keys::Width, QStringLiteral("19200"));
    f.preset(keys::Height, QStringLiteral("1875"));
    OrvaneFocus &w = f.open();
    QCOMPARE(w.pos(), QPoint(131, 200));
    QCOMPARE(w.width(), 1280 - 8);
}

int main(int argc, char *argv[])
{
    // A 1280-pixel screen: wider than the design's 1017 pixels, narrower
    // than the design's centring plus the full width.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [{"name": "narrow", "x": 0, "y": 0, "width": 1280, "height": 1024,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    QApplication app(argc, argv);
    TestFirstRunGeometry test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_firstrungeometry.moc"
