#include "alpaca/FocuserDevice.h"

#include "adapter/LibraryLocation.h"
#include "focuser/MotorSafety.h"
#include "servers/ExecutableDir.h"
#include "servers/ResultText.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace alpaca {

namespace {
QJsonObject stateItem(const char *name, const QJsonValue &value)
{
    return {{QStringLiteral("Name"), QLatin1String(name)}, {QStringLiteral("Value"), value}};
}

// The longest a Move waits for a halted move to come to rest.
constexpr int kHaltedRestMs = 2000;
// How long the setup form's answer waits for its values to be written.
constexpr std::chrono::milliseconds kWriteWait{2000};
// How long a look waits for a fresh reading, and how often it checks.
constexpr int kFreshReadingMs = 1000;
constexpr int kFreshReadingPollMs = 5;
const std::string kSettings = "settings";
const std::string kModel = "model";

// Told once on standard error, until a later write of the same succeeds.
void warnUnsaved(const std::string &kind, const QString &why)
{
    std::fprintf(stderr, "nelvaris-alpaca: the %s %s: %s; the server goes on with it in memory until it ends\n",
                 kind == kModel ? "motion model" : "settings", kind == kModel ? "was not kept" : "were not kept",
                 qPrintable(why));
}

Answer motorOffRefused()
{
    return Answer::error(kMotorOffRefused, QStringLiteral("The adapter refuses to switch the motor off; the server "
                                                          "keeps sending the command until it answers"));
}
} // namespace

FocuserDevice::FocuserDevice(const Options &options)
    : options_(options), settings_(loadSettings()), saver_(warnUnsaved),
      recorder_(history::Program::Alpaca,
                [](const std::string &line) { std::fprintf(stderr, "nelvaris-alpaca: %s\n", line.c_str()); })
{
    recorder_.setEnding([this] { shutDown(); });
    scale_.setZeroReading(settings_.zeroReading);
}

FocuserDevice::~FocuserDevice()
{
    {
        const std::lock_guard lock(connectorMutex_);
        if (connector_.joinable())
            connector_.join();
    }
    disconnect();
    const std::lock_guard lock(connectMutex_);
    if (closer_.joinable())
        closer_.join();
}

Answer FocuserDevice::notConnected()
{
    return Answer::error(kNotConnected, QStringLiteral("The focuser is not connected"));
}

QString FocuserDevice::missingLibrary(const QString &path) const
{
    // Simulating already: advice to switch simulation on would not help.
    if (options_.adapterPath.isEmpty() && (options_.simulate || settings().simulate))
        return QStringLiteral("The simulated focuser is not installed (no %1): it comes with the package nelvaris, "
                              "the window's; install it, or give a library with --adapter")
            .arg(path);
    return QStringLiteral("No adapter library at %1; give its path with --adapter, or switch simulation on").arg(path);
}

QString FocuserDevice::libraryPath() const
{
    adapter::LibraryChoice choice;
    choice.adapterPath = options_.adapterPath;
    choice.simulate = options_.simulate || settings().simulate;
    return adapter::adapterLibraryPath(choice, servers::executableDir());
}

Answer FocuserDevice::setConnected(bool on)
{
    return on ? connectNow() : disconnect();
}

Answer FocuserDevice::startConnecting()
{
    const std::lock_guard lock(connectorMutex_);
    if (connected_ || connecting_)
        return Answer::done();
    if (connector_.joinable())
        connector_.join();
    {
        const std::lock_guard failure(failureMutex_);
        connectFailure_ = Answer::done();
    }
    connecting_ = true;
    connector_ = std::thread([this] {
        useCrashStackOnThisThread();
        const Answer answer = connectNow();
        if (answer.errorNumber != kOk)
            std::fprintf(stderr, "nelvaris-alpaca: connecting failed: %s\n", qPrintable(answer.errorMessage));
        const std::lock_guard lock(failureMutex_);
        connectFailure_ = answer;
        connecting_ = false;
    });
    return Answer::done();
}

Answer FocuserDevice::connecting()
{
    const std::lock_guard lock(failureMutex_);
    if (connecting_)
        return Answer::of(true);
    if (connectFailure_.errorNumber != kOk)
        return std::exchange(connectFailure_, Answer::done());
    return Answer::of(false);
}

Answer FocuserDevice::connectNow()
{
    const std::lock_guard lock(connectMutex_);
    if (connected_)
        return Answer::done();
    if (closer_.joinable())
        closer_.join();
    const QString path = libraryPath();
    if (!QFileInfo::exists(path))
        return Answer::error(kDriverError, missingLibrary(path));
    const std::string file = path.toStdString();
    if (!focuser_.start([&file](focuser::Focuser &f) { return f.open(file); })) {
        const std::string why = core().lastError();
        return Answer::error(
            kDriverError, QStringLiteral("The adapter did not open: %1")
                              .arg(why.empty() ? QStringLiteral("the server is ending") : QString::fromStdString(why)));
    }
    // A new session counts its operations from 0: no halt of the last one
    // applies.
    haltedBefore_ = kNoHalt;
    focuser::Callbacks callbacks;
    // Moves refine the model: keep it for the next session.
    callbacks.finished = [this](const focuser::Result &result) {
        if (result.outcome != focuser::Outcome::Arrived && result.outcome != focuser::Outcome::Done)
            std::fprintf(stderr, "nelvaris-alpaca: %s\n", servers::describeResult(result).c_str());
        if (result.operation != focuser::Operation::TimedMove)
            keepMotionModel();
    };
    libraryInUse_ = file;
    core().setCallbacks(recorder_.wrap(core(), libraryInUse_, callbacks));
    applyPositionerSettings();
    // The latest calibration of this focuser, whichever program made it;
    // else the one this server kept.
    if (const auto shared = recorder_.sharedModel(libraryInUse_, core().positionerSettings()))
        core().setMotionModel(*shared);
    else if (const focuser::MotionModel model = loadMotionModel(); model.valid())
        core().setMotionModel(model);
    core().readPosition();
    connected_ = true;
    return Answer::done();
}

Answer FocuserDevice::disconnect()
{
    // Off before anything else, whatever the state: before the lock too,
    // which a connection under way holds.
    core().stop();
    const std::lock_guard lock(connectMutex_);
    core().stop();
    // A motor that may still run keeps its connection: the core goes on
    // sending the off command, and a client can see it and try again.
    if (core().status().motorOffRefused) {
        std::fprintf(stderr, "nelvaris-alpaca: not disconnected: the motor could not be switched off; the server "
                             "keeps sending the off command until the adapter answers\n");
        return Answer::error(kMotorOffRefused,
                             QStringLiteral("Not disconnected: the adapter refuses to switch the motor off; the "
                                            "server keeps the adapter open and sends the command until it answers"));
    }
    connected_ = false;
    // The adapter closes once a halted move has come to rest, some tens of
    // milliseconds: the client has its answer first, and the next
    // connection waits for the close.
    if (core().isOpen()) {
        if (closer_.joinable())
            closer_.join();
        closer_ = std::thread([this] {
            useCrashStackOnThisThread();
            keepMotionModel();
            if (!core().close())
                std::fprintf(stderr, "nelvaris-alpaca: the adapter stays open: the motor could not be switched off; "
                                     "the server keeps sending the off command until it answers\n");
        });
    }
    return Answer::done();
}

bool FocuserDevice::movingUnhalted(const focuser::Status &status) const
{
    return status.busy && status.finishedCount != haltedBefore_;
}

bool FocuserDevice::moving(const focuser::Status &status)
{
    return status.busy || status.motorOn;
}

Answer FocuserDevice::isMoving() const
{
    if (!connected_)
        return notConnected();
    return Answer::of(moving(core().status()));
}

Answer FocuserDevice::position()
{
    if (!connected_)
        return notConnected();
    const focuser::Status status = core().status();
    // A fresh reading for the next look, taken on the core's own thread.
    if (!status.busy)
        core().requestReading();
    const std::optional<double> reading = focuser::settledPosition(status);
    if (!reading)
        return Answer::error(kDriverError, QStringLiteral("The micrometer has given no valid reading yet"));
    const std::lock_guard lock(mutex_);
    return Answer::of(static_cast<int>(scale_.toSteps(*reading)));
}

Answer FocuserDevice::move(int steps)
{
    if (!connected_)
        return notConnected();
    const std::lock_guard command(commandMutex_);
    // Beyond an end the move stops at it, as focuser clients expect: a
    // client's backlash overshoot near an end is no error.
    steps = std::clamp(steps, 0, settings().maxSteps);
    focuser::Status status = core().status();
    // A halted move comes to rest before the next one starts.
    if (status.busy && !movingUnhalted(status)) {
        core().waitIdle(kHaltedRestMs);
        status = core().status();
    }
    if (status.motorOffRefused)
        return motorOffRefused();
    if (status.busy)
        return Answer::error(kInvalidOperation,
                             QStringLiteral("A move is under way: halt it first, or wait until IsMoving is False"));
    applyPositionerSettings();
    double target = 0;
    {
        const std::lock_guard lock(mutex_);
        target = scale_.toReading(steps);
    }
    if (!focuser_.start([target](focuser::Focuser &f) { return f.startMoveTo(target); }))
        return Answer::error(kDriverError, QString::fromStdString(servers::describeResult(core().status().last)));
    return Answer::done();
}

Answer FocuserDevice::halt()
{
    // Off first, connected or not.
    core().stop();
    if (const focuser::Status status = core().status(); status.busy)
        haltedBefore_ = status.finishedCount;
    if (!connected_)
        return notConnected();
    if (core().status().motorOffRefused)
        return motorOffRefused();
    return Answer::done();
}

Answer FocuserDevice::deviceState()
{
    if (!connected_)
        return notConnected();
    QJsonArray items{stateItem("IsMoving", moving(core().status()))};
    if (const Answer at = position(); at.errorNumber == kOk)
        items.append(stateItem("Position", at.value));
    items.append(stateItem("TimeStamp", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)));
    return Answer::of(items);
}

FocuserDevice::Look FocuserDevice::look()
{
    Look seen;
    seen.connected = connected_;
    if (!seen.connected)
        return seen;
    focuser::Status status = core().status();
    // At rest, a reading of its own, so that the micrometer's text and the
    // position shown are of one moment: the text of the last look (or of
    // before the last move) would be old.
    if (!status.busy && core().requestReading()) {
        const std::uint64_t before = status.readingCount;
        for (int waited = 0; waited < kFreshReadingMs && status.readingCount == before && !status.busy;
             waited += kFreshReadingPollMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kFreshReadingPollMs));
            status = core().status();
        }
    }
    seen.moving = moving(status);
    seen.reading = status.busy ? status.runReading : status.position;
    seen.text = status.rawText;
    if (const Answer at = position(); at.errorNumber == kOk)
        seen.position = at.value.toInt();
    return seen;
}

ServerSettings FocuserDevice::settings() const
{
    const std::lock_guard lock(mutex_);
    return settings_;
}

FocuserDevice::Applied FocuserDevice::applySettings(const ServerSettings &changed)
{
    Applied applied;
    applied.problem = changed.problem();
    if (!applied.problem.isEmpty())
        return applied;
    ServerSettings taken;
    {
        const std::lock_guard lock(mutex_);
        const QString uniqueId = settings_.uniqueId;
        settings_ = changed;
        settings_.uniqueId = uniqueId;
        scale_.setZeroReading(settings_.zeroReading);
        taken = settings_;
    }
    saver_.submit(kSettings, [taken] { return saveSettings(taken); });
    applied.pending = !saver_.flush(kWriteWait);
    if (!applied.pending)
        applied.unsaved = saver_.failure(kSettings);
    return applied;
}

void FocuserDevice::shutDown()
{
    focuser_.halt();
    saver_.flush(kWriteWait);
    recorder_.finish();
}

QString FocuserDevice::unsavedSettings() const
{
    const QString settings = saver_.failure(kSettings);
    return settings.isEmpty() ? saver_.failure(kModel) : settings;
}

// The model as it is now, written on the saver's thread: the core's thread,
// which calls this as an operation ends, never waits for the disk.
void FocuserDevice::keepMotionModel()
{
    saver_.submit(kModel, [model = core().motionModel()] { return saveMotionModel(model); });
}

void FocuserDevice::applyPositionerSettings()
{
    const std::lock_guard lock(mutex_);
    focuser::PositionerSettings positioner = core().positionerSettings();
    // Readings and targets are whole steps in binary fractions: a hundredth
    // of a step of room keeps a whole step's distance from being taken as
    // just over it.
    constexpr double kRoom = 0.01 / servers::StepScale::kStepsPerUnit;
    const servers::StepScale::Limits limits = scale_.limits(settings_.maxSteps);
    positioner.minPosition = limits.min;
    positioner.maxPosition = limits.max;
    positioner.tolerance = settings_.toleranceSteps / servers::StepScale::kStepsPerUnit + kRoom;
    positioner.approachFrom = settings_.approachFrom;
    positioner.moveUnlessAtTarget = true;
    core().setPositionerSettings(positioner);
}

} // namespace alpaca
