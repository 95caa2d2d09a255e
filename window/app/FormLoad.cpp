// The Load step of the main window, in its fixed order. From the poll time on
// every step is guarded: a stored text that does not convert leaves what it
// would have set as it was, and the next step runs.
#include "window/app/OrvaneFocus.h"

#include "Version.h"
#include "adapter/LibraryLocation.h"
#include "adapter/ZelcorBinding.h"
#include "window/app/Layout.h"
#include "window/app/Twips.h"
#include "window/form/AdapterFailureText.h"
#include "window/form/AdapterLockText.h"
#include "window/form/CheckValue.h"
#include "window/form/Message.h"
#include "window/settings/Keys.h"
#include "window/settings/SettingsStore.h"
#include "window/settings/TextForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>

#include <algorithm>

namespace {
QSizeF screenTwips(const QWidget *w)
{
    const QSize px = QGuiApplication::primaryScreen()->size();
    return {pixelsToTwips(px.width(), w), pixelsToTwips(px.height(), w)};
}

bool within(double value, double upper)
{
    return value >= 0 && value <= upper;
}
} // namespace

void OrvaneFocus::Form_Load()
{
    loadGeometry(); // steps 1 to 3
    baseTitle_ = QStringLiteral("Nelvaris V%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision);
    setWindowTitle(baseTitle_);
    ui_.cmdCalibrate->hide();
    ui_.cmdGotoSP->hide();
    state_.PollTime = 1000;
    state_.Continuous = false;
    state_.FocusPos = 0;
    state_.Offset = 0;
    status_.show(QStringLiteral("Status: Readout Not Connected"));
    ui_.cmdReadFocus->setEnabled(true);
    ui_.cmdContinuous->setEnabled(true);
    nightVision_.SaveSystemColors();
    ui_.picLogo[0]->raise();
    loadSettings(); // steps 9 to 17
    openAdapter();  // steps 18 and 19
    announceSimulation();
    // The program's own option, after everything the design reads.
    if (auto v = textforms::textToInt16(store_.read(keys::ShowPositioning, QStringLiteral("0"))))
        setCheckValue(ui_.chkShowPositioning, *v);
    positioning_.loadModel(store_.read(keys::MotionModel, QString()).split(keys::kModelSeparator, Qt::SkipEmptyParts));
    // A calibration of this focuser that any program made since is the
    // window's too.
    if (const auto shared = historyFeed_.sharedModel(binding_.libraryPath()))
        positioning_.takeSharedModel(*shared);
}

void OrvaneFocus::loadGeometry()
{
    const QSizeF screen = screenTwips(this);
    const double outerWidth = kDesignClientWidth + kFrameWidthTwips;
    // A stored text that is not a number falls back to its default.
    auto read = [this](const QString &key, double fallback) {
        return textforms::toSingle(store_.read(key, textforms::singleToStoredText(float(fallback))))
            .value_or(float(fallback));
    };
    const bool stored = store_.contains(keys::Top) || store_.contains(keys::Left) || store_.contains(keys::Width)
                        || store_.contains(keys::Height);
    const double top = read(keys::Top, screen.height() / 2 - kDesignOuterHeight / 2.0);
    double left = read(keys::Left, screen.width() / 2 - outerWidth / 2);
    const double width = read(keys::Width, screen.width());
    const double height = read(keys::Height, kDesignOuterHeight);
    // The first run centres the window for its design width but gives it the
    // screen's width: on a screen narrower than twice that, its right part
    // would lie off the screen. Without stored geometry it is moved left so
    // that all of it shows; stored geometry is applied as it is.
    if (!stored)
        left = std::max(0.0, std::min(left, screen.width() - width));
    if (within(left, screen.width()) && within(top, screen.height()))
        move(twipsToPixels(left, this), twipsToPixels(top, this));
    if (within(width, screen.width()) && within(height, screen.height()))
        resize(twipsToPixels(width - kFrameWidthTwips, this), twipsToPixels(height - kFrameHeightTwips, this));
}

void OrvaneFocus::loadSettings()
{
    using namespace textforms;
    FormState &s = state_;
    // Held to what the poll time's arrows allow: a stored 0 would stop
    // continuous reading without a word.
    if (auto v = textToInt16(store_.read(keys::PollTime, QStringLiteral("1000"))))
        s.PollTime = std::clamp<std::int16_t>(*v, ReadoutEntry::kLowestPollTime, ReadoutEntry::kHighestPollTime);
    ui_.txtPollTime->setText(intToText(s.PollTime));

    for (int n = 1; n <= kSetpointCount; ++n) {
        s.SetpointText[n] = store_.read(keys::setpoint(n), keys::defaultSetpointText(n));
        s.SetpointNote[n] = store_.read(keys::note(n), keys::defaultNoteText(n));
        s.SetpointPos[n] = toSingle(s.SetpointText[n]).value_or(0.0f);
    }
    ui_.cboSP->setCurrentIndex(0);

    if (auto v = toSingle(store_.read(keys::GreenTol, singleToStoredText(0.0003f))))
        s.GreenTol = *v;
    if (auto v = toSingle(store_.read(keys::YellowTol, singleToStoredText(0.01f))))
        s.YellowTol = *v;
    ui_.txtGreen->setText(formatFixed4(s.GreenTol));
    ui_.txtYellow->setText(formatFixed4(s.YellowTol));

    if (auto v = toSingle(store_.read(keys::Offset, QStringLiteral("0"))))
        s.Offset = *v;
    if (auto v = textToInt16(store_.read(keys::DisplayOffset, QStringLiteral("0")))) {
        // Setpoint texts stored with the offset display on are relative to the
        // stored Offset; their positions are made absolute before the box's
        // Click handler renders the texts again from them.
        if (*v == 1 || *v == 2)
            setpoints_.rebaseStoredPositions();
        setCheckValue(ui_.chkOffset, *v);
    }
    if (auto v = textToInt16(store_.read(keys::NightVision, QStringLiteral("0"))))
        setCheckValue(ui_.chkNightVision, *v);

    if (auto v = toSingle(store_.read(keys::HiSpeed, QStringLiteral("0"))))
        s.HiSpeed = *v;
    if (auto v = toSingle(store_.read(keys::LoSpeed, QStringLiteral("0"))))
        s.LoSpeed = *v;
    if (auto v = textToInt32(store_.read(keys::HSBacklash, QStringLiteral("0"))))
        s.HSBacklash = *v;
    if (auto v = textToInt32(store_.read(keys::LSBacklash, QStringLiteral("0"))))
        s.LSBacklash = *v;
    if (auto v = textToFlag(store_.read(keys::Direction, QStringLiteral("True"))))
        s.Direction = *v;
    if (auto v = textToFlag(store_.read(keys::Calibrated, QStringLiteral("False"))))
        s.Calibrated = *v;

    ui_.tmrPulse->setEnabled(false);
    ui_.tmrPulse->setInterval(ui_.sldTime->value());
}

void OrvaneFocus::openAdapter()
{
    const QString failed =
        QStringLiteral("Error initializing the Zelcor adapter! Make sure it is connected and try again");
    // Another program on the adapter: it is not opened at all.
    if (const std::optional<QString> holder = takeAdapterLock(zelcor_)) {
        state_.ZelcorConnected = 0;
        showMessage(failed + QLatin1Char('\n') + *holder);
        return;
    }
    state_.ZelcorConnected = zelcor_.openAndReset();
    if (state_.ZelcorConnected == 0) {
        zelcor_.releaseLock();
        // The cause goes on the second line; with no adapter library at all
        // and the simulated focuser at hand, the user may take that instead.
        const QString executableDir = QCoreApplication::applicationDirPath();
        const AdapterFailure failure = describeAdapterFailure(binding_, executableDir);
        const QString text = failed + QLatin1Char('\n') + failure.cause;
        const QString simulator = adapter::simulatorLibraryPath(executableDir);
        const bool offer = failure.noLibrary && QFileInfo(simulator).isFile() && binding_.libraryPath() != simulator;
        if (!offer) {
            showMessage(text);
            return;
        }
        if (offerMessage(text
                             + QStringLiteral("\n\nTo try the program without an adapter, choose Use the Simulated "
                                              "Focuser: nothing real will move."),
                         QStringLiteral("Use the Simulated Focuser"))
            && binding_.useLibrary(simulator))
            openAdapter();
        return;
    }
    loadAdapterSettings();
    status_.show(QStringLiteral("Status: Zelcor adapter found"));
}

void OrvaneFocus::announceSimulation()
{
    // Always in sight, whatever the tab and the colour scheme, however the
    // simulated focuser came to be loaded (at start, by --adapter, by
    // Connect Interface later): nobody takes its moves for the telescope's.
    setWindowTitle(binding_.isSimulated() ? baseTitle_ + QStringLiteral(" (simulated focuser)") : baseTitle_);
}

void OrvaneFocus::loadAdapterSettings()
{
    using namespace textforms;
    // A value outside a slider's range is refused and leaves the slider as it is.
    auto setSlider = [](QSlider *slider, std::optional<qint32> value) {
        if (value && *value >= slider->minimum() && *value <= slider->maximum())
            slider->setValue(*value);
    };
    setSlider(ui_.sldTime, textToInt32(store_.read(keys::PulseTime, QStringLiteral("1000"))));
    ui_.tmrPulse->setEnabled(true);
    ui_.tmrPulse->setInterval(ui_.sldTime->value());
    ui_.tmrPulse->setEnabled(false);
    setSlider(ui_.sldSpeed, textToInt32(store_.read(keys::MotorSpeed, QStringLiteral("255"))));
    state_.ZelcorConnected = zelcor_.Zelcor_FocuserSpeed(std::int16_t(ui_.sldSpeed->value()));

    state_.pwmfreq = store_.read(keys::PWMFreq, QStringLiteral("16x"));
    struct Choice {
        const char *text;
        QRadioButton *option;
        std::int16_t code;
    };
    const Choice choices[] = {{"16x", ui_.optFreq16x, 3}, {"4x", ui_.optFreq4x, 2}, {"1x", ui_.optFreq1x, 1}};
    Choice chosen = choices[0];
    for (const Choice &c : choices) {
        if (state_.pwmfreq == QLatin1String(c.text)) {
            chosen = c;
            break;
        }
    }
    chosen.option->setChecked(true);
    state_.ZelcorConnected = zelcor_.Zelcor_PWMFreq(chosen.code);
}
