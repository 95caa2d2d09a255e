// Night vision: the check box switches the whole window, its tooltips and its
// message boxes to the red-on-black scheme with the night logo and icon, and
// puts back exactly the colours recorded at start-up, the day logo and the day
// icon; the stored choice returns at the next start.

#include "support/WindowFixture.h"
#include "window/form/CheckValue.h"
#include "window/form/Style.h"
#include "window/nightvision/SystemColors.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>

#include <cstdlib>

namespace {

const char *groupName(int group)
{
    static const char *const names[] = {"Active", "Disabled", "Inactive"};
    return group < 3 ? names[group] : "?";
}

// The first role whose colour differs, as "Active/Base: #ff000000 != #ff1c0000",
// or an empty text when every role of every group matches.
QString paletteDifference(const QPalette &actual, const QPalette &expected)
{
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = QPalette::ColorGroup(group);
            const auto r = QPalette::ColorRole(role);
            const QRgb a = actual.color(g, r).rgba();
            const QRgb e = expected.color(g, r).rgba();
            if (a != e) {
                return QStringLiteral("%1/role %2: #%3 != #%4")
                    .arg(QLatin1String(groupName(group)))
                    .arg(role)
                    .arg(a, 8, 16, QLatin1Char('0'))
                    .arg(e, 8, 16, QLatin1Char('0'));
            }
        }
    }
    return {};
}

// A palette unlike both schemes, every role of every group its own colour
// (half transparent ones included), as an unusual desktop might have it.
QPalette distinctPalette(int seed)
{
    QPalette palette;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const int i = seed + group * QPalette::NColorRoles + role;
            palette.setColor(QPalette::ColorGroup(group), QPalette::ColorRole(role),
                             QColor((i * 37) % 256, (i * 91 + 13) % 256, (i * 53 + 101) % 256, 255 - i % 128));
        }
    }
    return palette;
}

// Night light is red and nothing else: not the faintest green or blue.
bool isNightLight(QRgb c)
{
    return qGreen(c) == 0 && qBlue(c) == 0;
}

// The top-level widget of the given class that is on screen, if any.
QWidget *shownTopLevel(const char *className)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits(className))
            return w;
    }
    return nullptr;
}

// An icon as colourful as they come, to show that none is drawn at night.
QIcon colourfulIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(40, 220, 90));
    return QIcon(pixmap);
}

// The first pixel of the image that is not night light, or an empty text.
QString lightLeak(const QImage &image, const QString &what)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = rgb.pixel(x, y);
            if (!isNightLight(c))
                return QStringLiteral("%1: pixel (%2, %3) is #%4")
                    .arg(what)
                    .arg(x)
                    .arg(y)
                    .arg(c & 0xffffff, 6, 16, QLatin1Char('0'));
        }
    }
    return {};
}

QString paletteLeak(const QPalette &palette, const QString &what)
{
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const QRgb c = palette.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)).rgb();
            if (!isNightLight(c))
                return QStringLiteral("%1 %2/role %3 is #%4")
                    .arg(what, QLatin1String(groupName(group)))
                    .arg(role)
                    .arg(c & 0xffffff, 6, 16, QLatin1Char('0'));
        }
    }
    return {};
}

// The logos lie on top of each other; the one raised last is in front.
bool inFront(QLabel *logo, QLabel *other)
{
    const QObjectList order = logo->parentWidget()->children();
    return order.indexOf(logo) > order.indexOf(other);
}

// The tooltips' colours as a tooltip shows them: roles their palette leaves
// unset come from the application's.
QPalette toolTipColours()
{
    return QToolTip::palette().resolve(QApplication::palette());
}

// A palette change reaches the widgets through posted events.
void deliverPaletteChange()
{
    QCoreApplication::sendPostedEvents();
}

bool setNightVision(WindowFixture &f, int value)
{
    const bool accepted = setCheckValue(f.ui().chkNightVision, value);
    deliverPaletteChange();
    return accepted;
}

bool sameIcon(const QIcon &a, const QIcon &b)
{
    return a.cacheKey() == b.cacheKey();
}

// Shows the window, active, in the night scheme.
void openAtNight(WindowFixture &f)
{
    OrvaneFocus &w = f.window();
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(setNightVision(f, 1));
}

enum class Scheme { Day, Night };
enum class Icon { Own, Day, Night };

} // namespace

class TestNightVision : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void checkBoxSwitchesSchemeLogoAndIcon_data();
    void checkBoxSwitchesSchemeLogoAndIcon();
    void nightLeavesNoWhiteOrBlueLight();
    void popupsAndDialogsAreRedOnly();
    void keyboardFocusIsClearlyRed_data();
    void keyboardFocusIsClearlyRed();
    void tabBarFocusIsRed_data();
    void tabBarFocusIsRed();
    void windowColoursFollowTheScheme();
    void nightCaretIsRed();
    void setpointBoxAfterAReading_data();
    void setpointBoxAfterAReading();
    void nightBandsAreTwoDifferentReds();
    void storedChoiceAtStartAndClose_data();
    void storedChoiceAtStartAndClose();
    void closeRestoresTheStartUpColours();
    void restoreWithNothingRecordedChangesNothing();

private:
    // What a window of this run found when it opened.
    void expectScheme(WindowFixture &f, Scheme scheme, const QPalette &day, const QPalette &dayTips);
    // The window's own icon is the one that is neither the day nor the night icon.
    void expectIcon(WindowFixture &f, Icon icon);
};

void TestNightVision::initTestCase()
{
    // The program's own style: its text caret is part of the night scheme.
    QApplication::setStyle(createProgramStyle());
}

void TestNightVision::init()
{
    // The colours are the application's, so every test starts from the day.
    QApplication::setPalette(dayPalette());
    QToolTip::setPalette(dayPalette());
}

void TestNightVision::expectScheme(WindowFixture &f, Scheme scheme, const QPalette &day, const QPalette &dayTips)
{
    const bool night = scheme == Scheme::Night;
    const QString colours = paletteDifference(QApplication::palette(), night ? nightPalette() : day);
    QVERIFY2(colours.isEmpty(), qPrintable(colours));
    const QString tips = paletteDifference(toolTipColours(), night ? nightPalette() : dayTips);
    QVERIFY2(tips.isEmpty(), qPrintable(QStringLiteral("tooltips: ") + tips));
    QCOMPARE(inFront(f.ui().picLogo[1], f.ui().picLogo[0]), night);
}

void TestNightVision::expectIcon(WindowFixture &f, Icon icon)
{
    const QIcon shown = f.window().windowIcon();
    QVERIFY(!shown.isNull());
    QCOMPARE(sameIcon(shown, f.ui().frmIcon->windowIcon()), icon == Icon::Day);
    QCOMPARE(sameIcon(shown, f.ui().DkIcon->windowIcon()), icon == Icon::Night);
}

void TestNightVision::checkBoxSwitchesSchemeLogoAndIcon_data()
{
    QTest::addColumn<QPalette>("desktop");
    QTest::addColumn<QPalette>("tips");
    QTest::addColumn<int>("offValue");
    QTest::newRow("day palette, cleared") << dayPalette() << dayPalette() << 0;
    QTest::newRow("day palette, grey") << dayPalette() << dayPalette() << 2;
    QTest::newRow("unusual desktop, cleared") << distinctPalette(1) << distinctPalette(100) << 0;
}

void TestNightVision::checkBoxSwitchesSchemeLogoAndIcon()
{
    QFETCH(QPalette, desktop);
    QFETCH(QPalette, tips);
    QFETCH(int, offValue);
    QApplication::setPalette(desktop);
    QToolTip::setPalette(tips);
    const QPalette day = QApplication::palette();
    const QPalette dayTips = toolTipColours();

    WindowFixture f;
    f.open();
    expectScheme(f, Scheme::Day, day, dayTips);
    expectIcon(f, Icon::Own);

    QTest::mouseClick(f.ui().chkNightVision, Qt::LeftButton);
    deliverPaletteChange();
    QCOMPARE(checkValue(f.ui().chkNightVision), 1);
    expectScheme(f, Scheme::Night, day, dayTips);
    expectIcon(f, Icon::Night);

    QVERIFY(setNightVision(f, offValue));
    expectScheme(f, Scheme::Day, day, dayTips);
    expectIcon(f, Icon::Day);
}

void TestNightVision::nightLeavesNoWhiteOrBlueLight()
{
    WindowFixture f;
    OrvaneFocus &w = f.open();
    openAtNight(f);
    if (QTest::currentTestFailed())
        return;
    // A box with the keyboard shows its caret too.
    f.ui().txtPollTime->setFocus();

    QString leak = paletteLeak(w.palette(), QStringLiteral("window"));
    for (QWidget *child : w.findChildren<QWidget *>()) {
        if (leak.isEmpty())
            leak = paletteLeak(child->palette(), child->objectName() + QLatin1Char(' ')
                                                     + QLatin1String(child->metaObject()->className()));
    }
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
    leak = paletteLeak(toolTipColours(), QStringLiteral("tooltips"));
    QVERIFY2(leak.isEmpty(), qPrintable(leak));

    // What the style draws from the palette: frames, sliders, arrows, ticks.
    for (int tab = 0; tab < 2; ++tab) {
        f.ui().tabNelvar->setCurrentIndex(tab);
        leak = lightLeak(w.grab().toImage(), QStringLiteral("tab %1").arg(tab));
        QVERIFY2(leak.isEmpty(), qPrintable(leak));
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Nelvaris"), QStringLiteral("Not Connected to Zelcor"),
                    QMessageBox::Ok, &w);
    leak = lightLeak(box.grab().toImage(), QStringLiteral("message box"));
    QVERIFY2(leak.isEmpty(), qPrintable(leak));

    leak = lightLeak(f.ui().picLogo[1]->pixmap().toImage(), QStringLiteral("night logo"));
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
    const QIcon icon = w.windowIcon();
    for (const QSize &size : icon.availableSizes()) {
        leak = lightLeak(icon.pixmap(size).toImage(), QStringLiteral("window icon"));
        QVERIFY2(leak.isEmpty(), qPrintable(leak));
    }
}

// What opens in windows of its own: a tooltip, a context menu (with an icon
// of its own), the setpoint list's drop-down, a message box with its OK
// button in focus.
void TestNightVision::popupsAndDialogsAreRedOnly()
{
    WindowFixture f;
    OrvaneFocus &w = f.open();
    openAtNight(f);
    if (QTest::currentTestFailed())
        return;
    Controls &ui = f.ui();

    QToolTip::showText(ui.cmdZero->mapToGlobal(QPoint(5, 5)), ui.cmdZero->toolTip(), ui.cmdZero);
    QWidget *tip = nullptr;
    QTRY_VERIFY((tip = shownTopLevel("QTipLabel")) != nullptr);
    QString leak = lightLeak(tip->grab().toImage(), QStringLiteral("tooltip"));
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
    QToolTip::hideText();

    std::unique_ptr<QMenu> menu(ui.txtPollTime->createStandardContextMenu());
    menu->addAction(colourfulIcon(), QStringLiteral("With an icon"));
    menu->popup(w.mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
    leak = lightLeak(menu->grab().toImage(), QStringLiteral("context menu"));
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
    menu->close();

    ui.tabNelvar->setCurrentIndex(ui.runTab->isAncestorOf(ui.cboSP) ? 0 : 1);
    ui.cboSP->showPopup();
    QWidget *list = ui.cboSP->view()->window();
    QVERIFY(QTest::qWaitForWindowExposed(list));
    leak = lightLeak(list->grab().toImage(), QStringLiteral("setpoint list"));
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
    ui.cboSP->hidePopup();

    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Nelvaris"), QStringLiteral("Not Connected to Zelcor"),
                    QMessageBox::Ok, &w);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.button(QMessageBox::Ok)->setFocus(Qt::TabFocusReason);
    QVERIFY(box.button(QMessageBox::Ok)->icon().isNull()
            || box.style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons) == 0);
    leak = lightLeak(box.grab().toImage(), QStringLiteral("message box"));
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void TestNightVision::keyboardFocusIsClearlyRed_data()
{
    QTest::addColumn<QString>("control");
    for (const char *name : {"cmdZero", "chkOffset", "sldSpeed", "cboSP"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// With the keyboard on it, a control shows it in bright red light.
void TestNightVision::keyboardFocusIsClearlyRed()
{
    QFETCH(QString, control);
    WindowFixture f;
    OrvaneFocus &w = f.open();
    openAtNight(f);
    if (QTest::currentTestFailed())
        return;
    auto *widget = w.findChild<QWidget *>(control);
    QVERIFY(widget);
    f.ui().tabNelvar->setCurrentIndex(f.ui().runTab->isAncestorOf(widget) ? 0 : 1);
    f.ui().cmdConnectIF->setFocus(Qt::TabFocusReason);
    const QImage without = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    widget->setFocus(Qt::TabFocusReason);
    QVERIFY(widget->hasFocus());
    const QImage with = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);

    QCOMPARE(with.size(), without.size());
    int brightChanges = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) != without.pixel(x, y) && qRed(with.pixel(x, y)) >= 0xc0)
                ++brightChanges;
        }
    }
    // A frame around the control or its caption, not a speck.
    QVERIFY2(brightChanges >= 20, qPrintable(QString::number(brightChanges)));
    const QString leak = lightLeak(with, control + QStringLiteral(" in focus"));
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void TestNightVision::tabBarFocusIsRed_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("Run") << 0;
    QTest::newRow("Setup") << 1;
    QTest::newRow("Plot") << 2;
}

// The tab bar with the keyboard on it (Ctrl+Tab, or a tab pressed by a screen
// reader) marks the tab in red, not in dots of inverted colour.
void TestNightVision::tabBarFocusIsRed()
{
    QFETCH(int, tab);
    WindowFixture f;
    OrvaneFocus &w = f.open();
    openAtNight(f);
    if (QTest::currentTestFailed())
        return;
    QTabBar *bar = f.ui().tabNelvar->tabBar();
    f.ui().tabNelvar->setCurrentIndex(tab);
    bar->setFocus(Qt::TabFocusReason);
    QVERIFY(bar->hasFocus());
    const QImage with = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString leak = lightLeak(with, QStringLiteral("tab bar in focus"));
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void TestNightVision::windowColoursFollowTheScheme()
{
    WindowFixture f;
    OrvaneFocus &w = f.open();
    struct Surface {
        const char *what;
        QWidget *widget;
        QPalette::ColorRole role;
    };
    const Surface surfaces[] = {
        {"window background", &w, QPalette::Window},
        {"tab control", f.ui().tabNelvar, QPalette::Button},
        {"setpoint box", f.ui().txtSP, QPalette::Base},
    };
    for (int value : {1, 0, 1}) {
        QVERIFY(setNightVision(f, value));
        for (const Surface &s : surfaces) {
            const QColor shown = s.widget->palette().color(s.role);
            QVERIFY2(shown == QApplication::palette().color(s.role),
                     qPrintable(QStringLiteral("%1 at value %2").arg(QLatin1String(s.what)).arg(value)));
        }
    }
}

void TestNightVision::nightCaretIsRed()
{
    WindowFixture f;
    OrvaneFocus &w = f.open();
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    f.ui().tabNelvar->setCurrentIndex(1);
    QVERIFY(setNightVision(f, 1));
    QLineEdit *box = f.ui().txtPollTime;
    box->setFocus();
    box->deselect();
    const QImage withCaret = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    box->clearFocus();
    const QImage without = box->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // The caret (and the focus frame) are what the keyboard focus adds: all of
    // it night light, the caret in the text colour.
    const QRgb text = QApplication::palette().color(QPalette::Text).rgb();
    int caretPixels = 0;
    for (int y = 0; y < withCaret.height(); ++y) {
        for (int x = 0; x < withCaret.width(); ++x) {
            const QRgb c = withCaret.pixel(x, y);
            if (c == without.pixel(x, y))
                continue;
            QVERIFY2(isNightLight(c), qPrintable(lightLeak(withCaret, QStringLiteral("focused box"))));
            caretPixels += c == text;
        }
    }
    QVERIFY2(caretPixels >= box->fontMetrics().ascent() / 2, "no caret in the text colour");
}

void TestNightVision::setpointBoxAfterAReading_data()
{
    QTest::addColumn<QString>("setpoint");
    QTest::addColumn<QColor>("marked"); // invalid: the box's normal background
    // The reading is 5.0000; the tolerances are the defaults.
    QTest::newRow("at the setpoint: green") << "5.0000" << QColor(Qt::green);
    QTest::newRow("near it: yellow") << "5.0050" << QColor(Qt::yellow);
    QTest::newRow("far from it: normal") << "9.0000" << QColor();
}

void TestNightVision::setpointBoxAfterAReading()
{
    QFETCH(QString, setpoint);
    QFETCH(QColor, marked);
    WindowFixture f;
    f.preset(QStringLiteral("Setpoint1"), setpoint);
    f.fake().setReading("5.0000");
    f.open();
    QTest::mouseClick(f.ui().cmdReadFocus, Qt::LeftButton);
    QCOMPARE(f.ui().txtFocusPosition->text(), QStringLiteral("5.0000"));

    // By day the proximity colours are pure green and yellow; at night they
    // are reds with no green or blue in fill or text. Both, and the normal
    // background, follow the scheme without waiting for the next reading.
    for (int value : {1, 0, 1}) {
        QVERIFY(setNightVision(f, value));
        const QColor fill = f.ui().txtSP->palette().color(QPalette::Base);
        const QColor text = f.ui().txtSP->palette().color(QPalette::Text);
        if (!marked.isValid()) {
            QCOMPARE(fill, QApplication::palette().color(QPalette::Base));
            QCOMPARE(text, QApplication::palette().color(QPalette::Text));
        } else if (value == 0) {
            QCOMPARE(fill, marked);
            QCOMPARE(text, QApplication::palette().color(QPalette::Text));
        } else {
            QVERIFY2(fill.green() == 0 && fill.blue() == 0, qPrintable(fill.name()));
            QVERIFY2(text.green() == 0 && text.blue() == 0, qPrintable(text.name()));
            // Readable: fill and text far apart, and neither the normal box.
            QVERIFY(std::abs(fill.red() - text.red()) >= 128);
            QVERIFY(fill != QApplication::palette().color(QPalette::Base));
        }
    }
}

void TestNightVision::nightBandsAreTwoDifferentReds()
{
    // The reading is 5.0000; the tolerances are the defaults.
    QColor fills[2];
    const QString setpoints[2] = {QStringLiteral("5.0000"), QStringLiteral("5.0050")};
    for (int i = 0; i < 2; ++i) {
        WindowFixture f;
        f.preset(QStringLiteral("Setpoint1"), setpoints[i]);
        f.preset(QStringLiteral("NightVision"), QStringLiteral("1"));
        f.fake().setReading("5.0000");
        f.open();
        deliverPaletteChange();
        QTest::mouseClick(f.ui().cmdReadFocus, Qt::LeftButton);
        fills[i] = f.ui().txtSP->palette().color(QPalette::Base);
        QVERIFY2(fills[i].green() == 0 && fills[i].blue() == 0, qPrintable(fills[i].name()));
    }
    // The green band is the brighter; the two are told apart at a glance.
    QVERIFY2(fills[0].red() - fills[1].red() >= 96, qPrintable(fills[0].name() + QLatin1Char(' ') + fills[1].name()));
}

void TestNightVision::storedChoiceAtStartAndClose_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("userSets"); // -1: the user leaves the box alone
    QTest::addColumn<int>("startScheme");
    QTest::addColumn<int>("startIcon");
    QTest::addColumn<QString>("storedAtClose");
    QTest::newRow("stored 1 starts in night") << "1" << -1 << int(Scheme::Night) << int(Icon::Night) << "1";
    QTest::newRow("stored 0 keeps the own icon") << "0" << -1 << int(Scheme::Day) << int(Icon::Own) << "0";
    QTest::newRow("stored grey restores the day") << "2" << -1 << int(Scheme::Day) << int(Icon::Day) << "2";
    QTest::newRow("not a number") << "night" << -1 << int(Scheme::Day) << int(Icon::Own) << "0";
    QTest::newRow("user checks, closes in night") << "0" << 1 << int(Scheme::Day) << int(Icon::Own) << "1";
    QTest::newRow("user clears stored night") << "1" << 0 << int(Scheme::Night) << int(Icon::Night) << "0";
}

void TestNightVision::storedChoiceAtStartAndClose()
{
    QFETCH(QString, stored);
    QFETCH(int, userSets);
    QFETCH(int, startScheme);
    QFETCH(int, startIcon);
    QFETCH(QString, storedAtClose);
    QApplication::setPalette(distinctPalette(7));
    const QPalette day = QApplication::palette();
    const QPalette dayTips = toolTipColours();

    WindowFixture f;
    f.preset(QStringLiteral("NightVision"), stored);
    f.open();
    deliverPaletteChange();
    expectScheme(f, Scheme(startScheme), day, dayTips);
    expectIcon(f, Icon(startIcon));
    if (userSets >= 0)
        QVERIFY(setNightVision(f, userSets));

    f.close();
    deliverPaletteChange();
    QVERIFY(f.processEnded());
    expectScheme(f, Scheme::Day, day, dayTips);
    expectIcon(f, Icon::Day);
    QCOMPARE(f.stored(QStringLiteral("NightVision")), storedAtClose);
}

void TestNightVision::closeRestoresTheStartUpColours()
{
    const QPalette day = QApplication::palette();
    const QPalette dayTips = toolTipColours();
    WindowFixture f;
    f.open();
    // Colours changed while the window is open, and a second round of night
    // vision, do not replace what was recorded at start-up.
    QApplication::setPalette(distinctPalette(3));
    QVERIFY(setNightVision(f, 1));
    QVERIFY(setNightVision(f, 0));
    QVERIFY(setNightVision(f, 1));
    f.close();
    deliverPaletteChange();
    expectScheme(f, Scheme::Day, day, dayTips);
    QCOMPARE(f.stored(QStringLiteral("NightVision")), QStringLiteral("1"));
}

void TestNightVision::restoreWithNothingRecordedChangesNothing()
{
    systemcolors::Buffer empty{};
    QCOMPARE(systemcolors::SetNightColors(), 1);
    QCOMPARE(systemcolors::RestoreSystemColors(empty), 0);
    const QString colours = paletteDifference(QApplication::palette(), nightPalette());
    QVERIFY2(colours.isEmpty(), qPrintable(colours));

    // A recording holds as many colours as the library reports.
    systemcolors::Buffer buffer{};
    std::int32_t count = 0;
    QCOMPARE(systemcolors::SaveSystemColors(buffer), 1);
    const std::int32_t reported = systemcolors::GetNumberOfSystemColors(count);
    QCOMPARE(reported, count);
    QCOMPARE(buffer[0], count);
    QVERIFY(count + 1 <= int(buffer.size()));
}

QTEST_MAIN(TestNightVision)
#include "test_nightvision.moc"
