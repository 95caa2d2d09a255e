/*
 * Runs an INDI driver executable as a child process with its own HOME. INDI XML commands go to the
 * driver's stdin, and its stdout is read through a separate pipe and parsed into a growing list of
 * messages. Callers start the driver, send commands with the new* methods, then wait: waitFor
 * scans the message list from a given index and reads more from the pipe until a match or a
 * deadline. Each helper takes its start index with mark() before sending, so only replies to that
 * command count. lastFound_ records the index of the last match, so a following wait can start
 * just after it.
 */
#include "DriverProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
// The device name put into every command this class sends.
const char kDevice[] = "Nelvaris";

// HTML-escapes the text and encodes it as UTF-8, for use inside the XML attributes built below.
QByteArray attribute(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}
} // namespace

DriverProcess::DriverProcess(const Environment &extra)
{
    // Nothing of the user's: INDI keeps its configuration under $HOME/.indi.
    QDir().mkpath(child_.filePath(QStringLiteral("home")));
    child_.setEnvironment(QStringLiteral("HOME"), child_.filePath(QStringLiteral("home")));
    child_.setEnvironment(QStringLiteral("ZELCOR_SIM_SEED"), QStringLiteral("1"));
    // These variables are removed so the test's own environment cannot redirect the driver.
    child_.removeEnvironment(QStringLiteral("INDICONFIG"));
    child_.removeEnvironment(QStringLiteral("INDIDEV"));
    // Extra entries are applied last, so they can override anything set above.
    for (const auto &[name, value] : extra)
        child_.setEnvironment(name, value);
    // The driver's stderr goes straight to the test's stderr.
    process().setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

DriverProcess::~DriverProcess()
{
    // The read end is closed before the child is stopped.
    closeOutput();
    child_.stop();
}

QString DriverProcess::executable()
{
    // Empty if the variable is not set.
    return qEnvironmentVariable("NELVARIS_INDI_DRIVER");
}

bool DriverProcess::useConfiguration(const QByteArray &contents)
{
    QFile file(configPath());
    // Creates the folder first, and succeeds only if every byte was written.
    return QDir().mkpath(QFileInfo(file).path()) && file.open(QIODevice::WriteOnly)
           && file.write(contents) == contents.size();
}

bool DriverProcess::start()
{
    // Resets the parser and the message list, so indices from an earlier run do not carry over.
    stream_.restart();
    messages_.clear();
    int pipe[2];
    // With O_CLOEXEC, neither end of the pipe leaks into the exec'd driver under its own number.
    // dup2 in the child makes a copy on fd 1 that does stay open.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return false;
    output_ = pipe[0];
    const int childEnd = pipe[1];
    // The null device stands in for QProcess's own stdout pipe; the modifier below then replaces
    // fd 1 with the write end.
    process().setStandardOutputFile(QProcess::nullDevice());
    child_.start(executable(), {}, [childEnd] { ::dup2(childEnd, STDOUT_FILENO); });
    ::close(childEnd);
    return process().waitForStarted(5000);
}

void DriverProcess::closeOutput()
{
    if (output_ >= 0)
        ::close(output_);
    output_ = -1;
}

void DriverProcess::send(const QByteArray &xml)
{
    // Without an event loop QProcess writes only while waiting for it.
    process().write(xml);
    const QDeadlineTimer deadline(5000);
    // Each wait may write only part of the data, so it repeats until nothing is left or the 5000
    // ms in total have passed.
    while (process().bytesToWrite() > 0 && !deadline.hasExpired())
        process().waitForBytesWritten(int(deadline.remainingTime()));
}

void DriverProcess::getProperties()
{
    send(QByteArrayLiteral("<getProperties version='1.7'/>\n"));
}

void DriverProcess::newSwitch(const QString &property, const QString &member)
{
    send("<newSwitchVector device='" + QByteArray(kDevice) + "' name='" + attribute(property) + "'><oneSwitch name='"
         + attribute(member) + "'>On</oneSwitch></newSwitchVector>\n");
}

void DriverProcess::newNumber(const QString &property, const QList<QPair<QString, double>> &values)
{
    QByteArray xml = "<newNumberVector device='" + QByteArray(kDevice) + "' name='" + attribute(property) + "'>";
    for (const auto &[member, value] : values)
        xml += "<oneNumber name='" + attribute(member) + "'>" + QByteArray::number(value, 'g', 17) + "</oneNumber>";
    send(xml + "</newNumberVector>\n");
}

void DriverProcess::newText(const QString &property, const QString &member, const QString &text)
{
    send("<newTextVector device='" + QByteArray(kDevice) + "' name='" + attribute(property) + "'><oneText name='"
         + attribute(member) + "'>" + text.toHtmlEscaped().toUtf8() + "</oneText></newTextVector>\n");
}

// Returns false once there is no pipe or the driver's output has ended. A timeout or a poll error
// returns true, meaning "nothing yet". Each call reads at most 64 KiB, and feed returns only the
// messages completed so far.
bool DriverProcess::poll(int timeoutMs)
{
    if (output_ < 0)
        return false;
    pollfd ready{output_, POLLIN, 0};
    if (::poll(&ready, 1, timeoutMs) <= 0)
        return true;
    char buffer[65536];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got <= 0) {
        closeOutput(); // the driver ended
        return false;
    }
    messages_.append(stream_.feed(QByteArray(buffer, got)));
    return true;
}

void DriverProcess::readFor(int ms)
{
    const QDeadlineTimer deadline(ms);
    // Keeps reading until the deadline passes or the output ends.
    while (!deadline.hasExpired() && poll(int(deadline.remainingTime()))) {}
}

// Messages before from are never looked at. When the scan reaches the end of the list, it reads in
// slices of at most 50 ms. It returns nullopt on the deadline or at the end of the driver's
// output.
std::optional<IndiMessage> DriverProcess::waitFor(const std::function<bool(const IndiMessage &)> &accept,
                                                  qsizetype from, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (qsizetype i = from;; ++i) {
        while (i >= messages_.size()) {
            if (deadline.hasExpired() || !poll(int(std::min<qint64>(deadline.remainingTime(), 50))))
                return std::nullopt;
        }
        if (accept(messages_[i])) {
            lastFound_ = i;
            return messages_[i];
        }
    }
}

std::optional<IndiMessage> DriverProcess::waitForState(const QString &property, const QString &state, qsizetype from,
                                                       int timeoutMs)
{
    // Matches by name and state only, whatever kind of message it is.
    return waitFor([&](const IndiMessage &m) { return m.name() == property && m.state() == state; }, from, timeoutMs);
}

// Searches from the newest message backwards, so later updates win over earlier ones.
std::optional<IndiMessage> DriverProcess::latest(const QString &property) const
{
    for (auto it = messages_.crbegin(); it != messages_.crend(); ++it) {
        if (it->name() == property && (it->isDefinition() || it->isUpdate()))
            return *it;
    }
    return std::nullopt;
}

bool DriverProcess::connectSimulated()
{
    // Taken before getProperties, so the SIMULATION definition sent in reply counts.
    const qsizetype from = mark();
    getProperties();
    if (!waitFor([](const IndiMessage &m) { return m.name() == QLatin1String("SIMULATION"); }, from))
        return false;
    newSwitch(QStringLiteral("SIMULATION"), QStringLiteral("ENABLE"));
    newSwitch(QStringLiteral("CONNECTION"), QStringLiteral("CONNECT"));
    // The connection must reach Ok within 10 s, and settle then waits until the driver has handled
    // everything sent before.
    return waitForState(QStringLiteral("CONNECTION"), QStringLiteral("Ok"), from, 10000) && settle();
}

std::optional<IndiMessage> DriverProcess::moveTo(double target, int timeoutMs, MoveEnd endsBy)
{
    const QString absolute = QStringLiteral("ABS_FOCUS_POSITION");
    const qsizetype from = mark();
    newNumber(absolute, {{QStringLiteral("FOCUS_ABSOLUTE_POSITION"), target}});
    const auto started = waitFor(
        [&absolute](const IndiMessage &m) {
            return m.isUpdate() && m.name() == absolute
                   && (m.state() == QLatin1String("Busy") || m.state() == QLatin1String("Alert"));
        },
        from, timeoutMs);
    // A missing start or an Alert (a refused move) is returned as it is.
    if (!started || started->state() == QLatin1String("Alert"))
        return started;
    if (endsBy == MoveEnd::Settled)
        return waitForEnd(absolute, lastFound() + 1, timeoutMs);
    // Without Settled, the first non-Busy update after the Busy one is taken as the move's end.
    return waitFor(
        [&absolute](const IndiMessage &m) {
            return m.isUpdate() && m.name() == absolute && m.state() != QLatin1String("Busy");
        },
        lastFound() + 1, timeoutMs);
}

std::optional<IndiMessage> DriverProcess::waitForEnd(const QString &property, qsizetype from, int timeoutMs)
{
    // The end is the update after which the property stays out of Busy: a
    // state that something else set in between (a refused command's, say)
    // is not the move's end.
    constexpr int kStaysMs = 150;
    // One deadline covers the waits for a non-Busy update. Each 150 ms check for a renewed Busy
    // comes on top of it.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const auto end = waitFor(
            [&property](const IndiMessage &m) {
                return m.isUpdate() && m.name() == property && m.state() != QLatin1String("Busy");
            },
            from, int(deadline.remainingTime()));
        if (!end)
            return std::nullopt;
        const qsizetype at = lastFound();
        const auto busyAgain = waitFor(
            [&property](const IndiMessage &m) {
                return m.isUpdate() && m.name() == property && m.state() == QLatin1String("Busy");
            },
            at + 1, kStaysMs);
        if (!busyAgain) {
            // Callers continue from lastFound() + 1, which is just after the end message.
            lastFound_ = at;
            return end;
        }
        from = lastFound() + 1;
    }
}

QList<IndiMessage> DriverProcess::updatesOf(const QString &property, qsizetype from, qsizetype to) const
{
    QList<IndiMessage> updates;
    // A half-open range [from, to), with to limited to the number of messages.
    for (qsizetype i = from; i < std::min(to, messages_.size()); ++i) {
        if (messages_[i].isUpdate() && messages_[i].name() == property)
            updates << messages_[i];
    }
    return updates;
}

QByteArray DriverProcess::calibrate()
{
    const QString calibrate = QStringLiteral("CALIBRATE");
    const qsizetype from = mark();
    newSwitch(calibrate, calibrate);
    if (!waitForState(calibrate, QStringLiteral("Busy"), from))
        return {};
    const auto done = waitFor(
        [&calibrate](const IndiMessage &m) {
            return m.isUpdate() && m.name() == calibrate && m.state() != QLatin1String("Busy");
        },
        lastFound() + 1, 60000);
    // Only Ok counts as a finished calibration. A timeout or any other state gives an empty
    // result.
    if (!done || done->state() != QLatin1String("Ok"))
        return {};
    // The driver writes its configuration on a thread of its own, once it
    // has answered.
    const QDeadlineTimer deadline(5000);
    QByteArray kept;
    // Rereads the configuration file about every 20 ms, for up to 5 s, until it holds
    // MOTION_MODEL. readFor keeps draining the pipe meanwhile, so the driver is not blocked
    // writing to a full pipe.
    while (!kept.contains("MOTION_MODEL") && !deadline.hasExpired()) {
        QFile config(configPath());
        kept = config.open(QIODevice::ReadOnly) ? config.readAll() : QByteArray();
        if (!kept.contains("MOTION_MODEL"))
            readFor(20);
    }
    return kept.contains("MOTION_MODEL") ? kept : QByteArray();
}

bool DriverProcess::settle()
{
    // The driver answers in order: once this property comes back, all that
    // the messages before it caused (a connection's configuration, say) has.
    const qsizetype from = mark();
    // Asks again for a single property. Its definition arriving within 10 s marks the point the
    // driver has reached.
    send("<getProperties version='1.7' device='" + QByteArray(kDevice) + "' name='DRIVER_INFO'/>\n");
    return waitFor([](const IndiMessage &m) { return m.isDefinition() && m.name() == QLatin1String("DRIVER_INFO"); },
                   from, 10000)
        .has_value();
}

bool DriverProcess::waitForMotorOn(int timeoutMs)
{
    return child_.waitForMotorOn(timeoutMs, 0, [this] { poll(); }); // keep the driver's output flowing
}

bool DriverProcess::waitForExit(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Waits in slices of at most 50 ms until the process ends or the deadline passes.
    while (process().state() != QProcess::NotRunning && !deadline.hasExpired())
        process().waitForFinished(int(std::min<qint64>(deadline.remainingTime(), 50)));
    // One more read picks up output the driver wrote before ending.
    poll();
    return process().state() == QProcess::NotRunning;
}
