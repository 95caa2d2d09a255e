/*
 * Builds every control of the main window in code and stores each pointer in a Controls member,
 * which the rest of the window reads. buildControls is the entry point. It makes the tab widget
 * with its Run and Setup pages, then the page builders, the hidden icon holders and the timers.
 * Positions and sizes are given in twips in the design's layout and converted by place(). Controls
 * sitting directly on a page are moved up by the tab header. selectedSetpoint turns the setpoint
 * list's selection into a setpoint number.
 */
#include "window/app/Layout.h"

#include "window/app/Twips.h"
#include "window/app/UpDown.h"
#include "window/form/Artwork.h"
#include "window/form/FormState.h"
#include "window/setpoints/SetpointList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

namespace {
// The design places controls relative to the tab control, header included;
// Qt's pages start below the tab bar, so the top of every page control moves
// up by this much: the height of the style's tab bar (24 px at 96 dpi) less a
// pixel, which keeps the lowest controls (the status line, the readout
// buttons) inside the page of a window of the design height.
constexpr int kTabHeaderTwips = 345;

// Qt uses the first family in the list that is available, so the design font is tried before the
// two common fallbacks.
QFont designFont(double pointSize)
{
    QFont font;
    font.setFamilies(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(pointSize);
    return font;
}

// The motor buttons' captions were laid out for a compact bitmap font; in the
// fonts at hand "Fwd Click/Hold" only fits their width in a narrow face.
QFont motorButtonFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
                      QStringLiteral("DejaVu Sans Condensed")});
    font.setPointSizeF(8.25);
    return font;
}

QFont positionFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
                      QStringLiteral("DejaVu Sans Condensed")});
    font.setPointSizeF(27.75);
    font.setBold(true);
    return font;
}

// Places a control; onPage is true for controls directly on a tab page.
template <typename W> W *place(W *widget, int left, int top, int width, int height, bool onPage = false)
{
    // Only page controls move up, and never above the page top. Example: the motor row's top of
    // 480 becomes 480 − 345 = 135 twips. A page control whose top is under 345 would sit at 0.
    const int y = onPage ? std::max(0, top - kTabHeaderTwips) : top;
    widget->setGeometry(twipsToPixels(left, widget), twipsToPixels(y, widget), twipsToPixels(width, widget),
                        twipsToPixels(height, widget));
    return widget;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QString &tip = {})
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    // No button becomes the default button that a press of Enter would click.
    b->setAutoDefault(false);
    return b;
}

QGroupBox *frame(QWidget *parent, const char *name, const QString &caption, const QString &tip = {})
{
    auto *f = new QGroupBox(caption, parent);
    f->setObjectName(QLatin1String(name));
    f->setAccessibleName(caption);
    f->setToolTip(tip);
    return f;
}

QLineEdit *textBox(QWidget *parent, const char *name, const QString &accessibleName, const QString &tip = {})
{
    auto *t = new QLineEdit(parent);
    t->setObjectName(QLatin1String(name));
    t->setAccessibleName(accessibleName);
    t->setToolTip(tip);
    return t;
}

QSlider *slider(QWidget *parent, const char *name, const QString &accessibleName, int minimum, int maximum,
                int tickEvery, const QString &tip)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QLatin1String(name));
    s->setAccessibleName(accessibleName);
    s->setToolTip(tip);
    s->setRange(minimum, maximum);
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(tickEvery);
    s->setPageStep(5);
    s->setSingleStep(1);
    // Every slider starts at its maximum until the settings give it a value.
    s->setValue(maximum);
    // A value reaches the handler when the user lets go, not at every step of
    // a drag, so the adapter is not flooded with speed commands.
    s->setTracking(false);
    return s;
}

void buildMotorRow(QWidget *page, Controls &ui)
{
    // Each entry names the Controls member it fills through a pointer to member, so one loop can
    // create, place and store all seven motor buttons.
    struct ButtonDesign {
        QPushButton *Controls::*member;
        const char *name;
        const char *caption;
        const char *tip;
        int left;
    };
    const ButtonDesign designs[] = {
        {&Controls::cmdMotorReverse, "cmdMotorReverse", "Fwd Full", "Click to drive motor forward", 120},
        {&Controls::cmdMotorReverseHold, "cmdMotorReverseHold", "Fwd Click/Hold",
         "Click and hold to drive motor forward", 1200},
        {&Controls::cmdMotorReversePulse, "cmdMotorReversePulse", "Fwd Pulse", "Pulses Motor forward", 2280},
        {&Controls::cmdMotorOff, "cmdMotorOff", "Motor Stop", "Turns Motor Off", 3360},
        {&Controls::cmdMotorForwardPulse, "cmdMotorForwardPulse", "Rev Pulse", "Pulses Motor in Reverse", 4440},
        {&Controls::cmdMotorForwardHold, "cmdMotorForwardHold", "Rev Click/Hold",
         "Click and hold to drive motor in reverse", 5520},
        {&Controls::cmdMotorForward, "cmdMotorForward", "Rev Full", "Click to drive motor in reverse", 6600},
    };
    for (const ButtonDesign &s : designs) {
        // All seven buttons are 975 twips wide and their left edges step by 1080. Each button
        // therefore ends 105 twips before the next one: 120 + 975 = 1095, and the next starts at
        // 1200.
        ui.*s.member = place(button(page, s.name, QString::fromLatin1(s.caption), QString::fromLatin1(s.tip)), s.left,
                             480, 975, 495, true);
        (ui.*s.member)->setFont(motorButtonFont());
    }
}

void buildReadoutRow(QWidget *page, Controls &ui)
{
    ui.cmdReadFocus = place(button(page, "cmdReadFocus", QStringLiteral("Read Focus Position"),
                                   QStringLiteral("Display current focus position")),
                            120, 1080, 1815, 255, true);
    ui.cmdContinuous = place(button(page, "cmdContinuous", QStringLiteral("Read Continuously"),
                                    QStringLiteral("Continuously display focus position")),
                             2040, 1080, 1815, 255, true);
    ui.cmdZero = place(button(page, "cmdZero", QStringLiteral("Set Zero"), QStringLiteral("Set local zero reference")),
                       3960, 1080, 1815, 255, true);
    // The check box is made directly rather than through a helper, so its object name, tip and
    // font are set by hand.
    ui.chkOffset = place(new QCheckBox(QStringLiteral("Display Offset"), page), 5880, 1020, 1695, 375, true);
    ui.chkOffset->setObjectName(QStringLiteral("chkOffset"));
    ui.chkOffset->setToolTip(QStringLiteral("Display focus as offset from local zero reference"));
    ui.chkOffset->setFont(designFont(9.75));

    ui.fraFocusPos = place(frame(page, "fraFocusPos", QStringLiteral("Focus Position")), 7680, 360, 3255, 975, true);
    ui.fraFocusPos->setFont(designFont(9.75));
    // The position box sits inside the frame, not on the page, so its top is not shifted by the
    // tab header.
    ui.txtFocusPosition =
        place(textBox(ui.fraFocusPos, "txtFocusPosition", QStringLiteral("Focus Position")), 120, 240, 3015, 615);
    ui.txtFocusPosition->setReadOnly(true);
    ui.txtFocusPosition->setAlignment(Qt::AlignCenter);
    ui.txtFocusPosition->setFont(positionFont());
}

void buildSetpointFrame(QWidget *page, Controls &ui)
{
    ui.fraSP = place(frame(page, "fraSP", QStringLiteral("Setpoint")), 11040, 360, 3975, 975, true);
    ui.fraSP->setFont(designFont(9.75));
    QWidget *f = ui.fraSP;
    ui.cboSP = place(new SetpointList(f), 120, 240, 735, 315);
    ui.cboSP->setObjectName(QStringLiteral("cboSP"));
    // Item index n − 1 holds setpoint n. The index −1 that follows leaves no item selected at
    // start.
    for (int n = 1; n <= 10; ++n)
        ui.cboSP->addItem(QString::number(n));
    ui.cboSP->setCurrentIndex(-1);
    ui.txtSP = place(textBox(f, "txtSP", QStringLiteral("Setpoint")), 960, 240, 735, 315);
    ui.txtSP->setText(QStringLiteral("Setpoint"));
    ui.txtSP->setReadOnly(true);
    // A text wider than the box shows its beginning, not its end.
    QObject::connect(ui.txtSP, &QLineEdit::textChanged, ui.txtSP, [box = ui.txtSP] { box->setCursorPosition(0); });
    // Without this, a background colour set in the box's palette would not be painted.
    ui.txtSP->setAutoFillBackground(true);
    ui.txtSPNote = place(textBox(f, "txtSPNote", QStringLiteral("Note")), 1800, 240, 2055, 315);
    ui.txtSPNote->setText(QStringLiteral("Label"));
    ui.cmdGotoSP =
        place(button(f, "cmdGotoSP", QStringLiteral("GoTo"), QStringLiteral("Goto indicated focus position")), 120, 600,
              735, 315);
    ui.cmdSetSP =
        place(button(f, "cmdSetSP", QStringLiteral("Set"), QStringLiteral("Use current focus position as setpoint")),
              1040, 600, 615, 315);
    ui.cmdAddSP =
        place(button(f, "cmdAddSP", QStringLiteral("Add"), QStringLiteral("Add a setpoint")), 2040, 600, 735, 315);
    ui.cmdClearSP = place(button(f, "cmdClearSP", QStringLiteral("Clear"), QStringLiteral("Clear current setpoint")),
                          2880, 600, 735, 315);
    // The list is typed explicitly because the controls are of different pointer types, which a
    // plain braced list could not deduce. In the loop below, all three are QPushButton pointers,
    // so deduction works there.
    for (QWidget *w : std::initializer_list<QWidget *>{ui.cboSP, ui.txtSP, ui.txtSPNote, ui.cmdGotoSP, ui.cmdSetSP,
                                                       ui.cmdAddSP, ui.cmdClearSP})
        w->setFont(designFont(8.25));
}

void buildRunTab(QWidget *page, Controls &ui)
{
    buildMotorRow(page, ui);
    buildReadoutRow(page, ui);
    buildSetpointFrame(page, ui);
}

void buildAdapterRow(QWidget *page, Controls &ui)
{
    ui.cmdConnectIF = place(button(page, "cmdConnectIF", QStringLiteral("Connect Interface"),
                                   QStringLiteral("Reestablish interface with controller")),
                            120, 480, 2175, 375, true);
    ui.cmdLED_On = place(button(page, "cmdLED_On", QStringLiteral("LED On"), QStringLiteral("Turns LED On")), 2520, 480,
                         1095, 375, true);
    ui.cmdLED_Off = place(button(page, "cmdLED_Off", QStringLiteral("LED Off"), QStringLiteral("Turns LED Off")), 3720,
                          480, 1095, 375, true);
    for (QWidget *w : {ui.cmdConnectIF, ui.cmdLED_On, ui.cmdLED_Off})
        w->setFont(designFont(9.75));

    ui.fraPWM = place(frame(page, "fraPWM", QStringLiteral("PWM Frequency")), 5040, 360, 2295, 495, true);
    // The options sit inside the frame, so their tops are frame coordinates and are not shifted.
    auto option = [&](const char *name, const char *caption, int left, int width) {
        auto *o = place(new QRadioButton(QString::fromLatin1(caption), ui.fraPWM), left, 220, width, 200);
        o->setObjectName(QLatin1String(name));
        return o;
    };
    ui.optFreq16x = option("optFreq16x", "16x", 120, 735);
    ui.optFreq4x = option("optFreq4x", "4x", 840, 615);
    ui.optFreq1x = option("optFreq1x", "1x", 1560, 615);
    // 16x is the option checked until the stored setting says otherwise.
    ui.optFreq16x->setChecked(true);
}

void buildSliders(QWidget *page, Controls &ui)
{
    ui.lblMotorSpeed = place(new QLabel(QStringLiteral("Motor Speed"), page), 120, 960, 975, 255, true);
    // Speed runs from 0 to 255, with a tick every 32, and starts at 255.
    ui.sldSpeed = place(
        slider(page, "sldSpeed", QStringLiteral("Motor Speed"), 0, 255, 32, QStringLiteral("Set the motor speed")),
        1080, 960, 2415, 255, true);
    // Wide enough for the caption, up to where the slider starts.
    ui.lblPulseTime = place(new QLabel(QStringLiteral("Pulse Time (msec)"), page), 3600, 960, 1440, 255, true);
    // Pulse time runs from 1 to 1000 ms, with a tick every 100, and starts at 1000.
    ui.sldTime = place(slider(page, "sldTime", QStringLiteral("Pulse Time (msec)"), 1, 1000, 100,
                              QStringLiteral("Adjusts the Motor Pulse Time")),
                       5040, 960, 2415, 255, true);
    ui.lblStat = place(new QLabel(QStringLiteral("Readout Status:"), page), 120, 1200, 7335, 200, true);
    ui.lblStat->setObjectName(QStringLiteral("lblStat"));
}

void buildToleranceFrame(QWidget *page, Controls &ui)
{
    const QString frameTip = QStringLiteral("Set the tolerance where the setpoints change color");
    const QString greenTip = QStringLiteral("Set the tolerance where the setpoint turns green");
    const QString yellowTip = QStringLiteral("Set the tolerance where the setpoint turns yellow");
    // The tolerance frame reaches up into the tab row, beside the tabs, as
    // designed: it belongs to the tab control and shows with the Setup page.
    ui.Frame1 =
        place(frame(ui.tabNelvar, "Frame1", QStringLiteral("Setpoint Tolerance"), frameTip), 7680, 160, 2655, 940);
    // The lambda captures ui by reference, so the Controls passed to buildControls must outlive
    // the tab widget. The frame is visible only while the Setup page is current.
    QObject::connect(ui.tabNelvar, &QTabWidget::currentChanged, ui.Frame1,
                     [&ui, page](int index) { ui.Frame1->setVisible(ui.tabNelvar->widget(index) == page); });
    // currentChanged fires only on a change, so the visibility for the page current now is set
    // here.
    ui.Frame1->setVisible(ui.tabNelvar->currentWidget() == page);
    // Builds one tolerance frame inside Frame1 and hands its text box and arrows back through the
    // reference parameters, so each call fills two Controls members.
    auto tolerance = [&](const char *frameName, const char *textName, const QString &caption, const QString &tip,
                         int left, QLineEdit *&text, UpDown *&arrows, const QString &design) {
        QGroupBox *f = place(frame(ui.Frame1, frameName, caption, tip), left, 200, 1215, 680);
        text = place(textBox(f, textName, caption, tip), 120, 240, 735, 345);
        text->setText(design);
        text->setFont(designFont(9.75));
        arrows = place(new UpDown(caption, f), 840, 240, 240, 345);
        arrows->setToolTip(tip);
        return f;
    };
    // The design's defaults are 0.0003 for green and 0.0010 for yellow, shown until the settings
    // replace them.
    ui.fraGreen = tolerance("fraGreen", "txtGreen", QStringLiteral("Green"), greenTip, 80, ui.txtGreen, ui.updGreen,
                            QStringLiteral("0.0003"));
    ui.fraYellow = tolerance("fraYellow", "txtYellow", QStringLiteral("Yellow"), yellowTip, 1360, ui.txtYellow,
                             ui.updYellow, QStringLiteral("0.0010"));
}

void buildPollTime(QWidget *page, Controls &ui)
{
    const QString tip = QStringLiteral("Set frequency of readout update");
    ui.fraPollTime =
        place(frame(page, "fraPollTime", QStringLiteral("Poll Time (mS)"), tip), 10440, 360, 1335, 735, true);
    ui.txtPollTime =
        place(textBox(ui.fraPollTime, "txtPollTime", QStringLiteral("Poll Time (mS)"), tip), 120, 240, 855, 420);
    ui.txtPollTime->setText(QStringLiteral("1000"));
    ui.txtPollTime->setFont(designFont(12));
    // The arrows sit just right of the text box, at 960 where the 855-wide box (120 + 855 = 975)
    // ends.
    ui.updPollTime = place(new UpDown(QStringLiteral("Poll Time (mS)"), ui.fraPollTime), 960, 240, 240, 420);
    ui.updPollTime->setToolTip(tip);
}

void buildLogos(QWidget *page, QWidget *window, Controls &ui)
{
    // Both logos are drawn for the window's device pixel ratio so they stay sharp on high-density
    // screens.
    const qreal dpr = window->devicePixelRatioF();
    const QPixmap images[2] = {drawDayLogo(dpr), drawNightLogo(dpr)};
    for (int i = 0; i < 2; ++i) {
        auto *logo = new QLabel(page);
        logo->setObjectName(QStringLiteral("picLogo%1").arg(i));
        logo->setPixmap(images[i]);
        logo->setAccessibleName(i == 0 ? QStringLiteral("Logo") : QStringLiteral("Night logo"));
        // This size is in logical pixels. Example: a pixmap 200 px wide drawn at a ratio of 2
        // gives a label 100 wide.
        const QSize size = images[i].deviceIndependentSize().toSize();
        // Zero width and height are given because place() is only used for the position here; the
        // resize that follows sets the size from the image. Both logos are placed at the same
        // spot.
        place(logo, 11880, 360, 0, 0, true);
        logo->resize(size);
        ui.picLogo[i] = logo;
    }
}

void buildSetupTab(QWidget *page, QWidget *window, Controls &ui)
{
    buildAdapterRow(page, ui);
    buildSliders(page, ui);
    buildToleranceFrame(page, ui);
    buildPollTime(page, ui);
    ui.chkNightVision = place(new QCheckBox(QStringLiteral("Night Vision"), page), 8280, 1080, 1575, 300, true);
    ui.chkNightVision->setObjectName(QStringLiteral("chkNightVision"));
    ui.chkNightVision->setToolTip(QStringLiteral("Enable night vision mode"));
    ui.chkNightVision->setFont(designFont(9.75));
    ui.cmdCalibrate = place(button(page, "cmdCalibrate", QStringLiteral("Calibrate")), 10440, 1080, 1335, 300, true);
    ui.cmdCalibrate->setFont(designFont(9.75));
    // Below the logo, where the page has room to its right edge.
    ui.chkShowPositioning =
        place(new QCheckBox(QStringLiteral("Show Calibrate and Go To"), page), 11880, 1200, 3135, 255, true);
    ui.chkShowPositioning->setObjectName(QStringLiteral("chkShowPositioning"));
    ui.chkShowPositioning->setToolTip(QStringLiteral("Show the Calibrate and GoTo buttons"));
    ui.chkShowPositioning->setFont(designFont(9.75));
    buildLogos(page, window, ui);
}

void buildIconHolders(QWidget *window, Controls &ui)
{
    // Never shown: each only holds an icon for the main window to borrow.
    ui.frmIcon = new QWidget(window, Qt::Window);
    ui.frmIcon->setObjectName(QStringLiteral("frmIcon"));
    ui.frmIcon->setWindowIcon(drawDayIcon());
    ui.DkIcon = new QWidget(window, Qt::Window);
    ui.DkIcon->setObjectName(QStringLiteral("DkIcon"));
    ui.DkIcon->setWindowIcon(drawNightIcon());
}

void buildTimers(QWidget *window, Controls &ui)
{
    ui.tmrRead = new FormTimer(window);
    ui.tmrRead->setObjectName(QStringLiteral("tmrRead"));
    ui.tmrRead->setEnabled(true); // period 0: does not tick until given one
    // Enabled while a pulse is timed, its interval the pulse's length; the
    // core's timing thread, not this timer, ends the pulse.
    ui.tmrPulse = new FormTimer(window);
    ui.tmrPulse->setObjectName(QStringLiteral("tmrPulse"));
}
} // namespace

void buildControls(QWidget *window, Controls &ui)
{
    // Children without a font of their own inherit this 8.25-point design font.
    window->setFont(designFont(8.25));
    window->setWindowIcon(drawFormIcon());
    ui.tabNelvar = new QTabWidget(window);
    ui.tabNelvar->setObjectName(QStringLiteral("tabNelvar"));
    ui.tabNelvar->setAutoFillBackground(true);
    // The pages are created without a parent; addTab makes the tab widget their parent.
    ui.runTab = new QWidget;
    ui.setupTab = new QWidget;
    ui.tabNelvar->addTab(ui.runTab, QStringLiteral("Run"));
    ui.tabNelvar->addTab(ui.setupTab, QStringLiteral("Setup"));
    // The tab widget must exist before the Setup page is built, since the tolerance frame is
    // parented to it and follows its current page.
    buildRunTab(ui.runTab, ui);
    buildSetupTab(ui.setupTab, window, ui);
    buildIconHolders(window, ui);
    buildTimers(window, ui);
}

int selectedSetpoint(const Controls &ui)
{
    // The list index is zero-based, and the result is clamped to 1…kSetpointCount. Example: no
    // selection (−1) gives 0, clamped to 1; index 9 gives 10.
    return std::clamp(ui.cboSP->currentIndex() + 1, 1, kSetpointCount);
}
