#include "DriverProcess.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {
const char kDevice[] = "Nelvaris";

QByteArray attribute(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}
} // namespace

DriverProcess::DriverProcess(const Environment &extra) : environment_(QProcessEnvironment::systemEnvironment())
{
    // Nothing of the user's: INDI keeps its configuration under $HOME/.indi.
    environment_.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
    environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    environment_.insert(QStringLiteral("XDG_STATE_HOME"), dir_.filePath(QStringLiteral("state")));
    environment_.insert(QStringLiteral("ZELCOR_SIM_STATE"), dir_.filePath(QStringLiteral("sim.state")));
    environment_.insert(QStringLiteral("ZELCOR_SIM_LOG"), simLogPath());
    environment_.insert(QStringLiteral("ZELCOR_SIM_SEED"), QStringLiteral("1"));
    environment_.remove(QStringLiteral("INDICONFIG"));
    environment_.remove(QStringLiteral("INDIDEV"));
    for (const auto &[name, value] : extra)
        environment_.insert(name, value);
    process_.setProcessEnvironment(environment_);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

DriverProcess::~DriverProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
}

QString DriverProcess::executable()
{
    return qEnvironmentVariable("NELVARIS_INDI_DRIVER");
}

bool DriverProcess::start()
{
    process_.start(executable(), {});
    return process_.waitForStarted(5000);
}

void DriverProcess::send(const QByteArray &xml)
{
    process_.write(xml);
    process_.waitForBytesWritten(1000);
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

void DriverProcess::poll(int timeoutMs)
{
    if (process_.bytesAvailable() == 0)
        process_.waitForReadyRead(timeoutMs);
    messages_.append(stream_.feed(process_.readAllStandardOutput()));
}

std::optional<IndiMessage> DriverProcess::waitFor(const std::function<bool(const IndiMessage &)> &accept,
                                                  qsizetype from, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (qsizetype i = from;; ++i) {
        while (i >= messages_.size()) {
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
                return std::nullopt;
            poll(int(std::min<qint64>(deadline.remainingTime(), 50)));
        }
        if (accept(messages_[i]))
            return messages_[i];
    }
}

std::optional<IndiMessage> DriverProcess::waitForState(const QString &property, const QString &state, qsizetype from,
                                                       int timeoutMs)
{
    return waitFor([&](const IndiMessage &m) { return m.name() == property && m.state() == state; }, from, timeoutMs);
}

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
    const qsizetype from = mark();
    getProperties();
    if (!waitFor([](const IndiMessage &m) { return m.name() == QLatin1String("SIMULATION"); }, from))
        return false;
    newSwitch(QStringLiteral("SIMULATION"), QStringLiteral("ENABLE"));
    newSwitch(QStringLiteral("CONNECTION"), QStringLiteral("CONNECT"));
    return waitFor([](const IndiMessage &m) {
        return m.tag == QLatin1String("defNumberVector") && m.name() == QLatin1String("ABS_FOCUS_POSITION");
    }, from, 10000).has_value();
}

bool DriverProcess::waitForMotorOn(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QList<MotorRun> runs = motorRuns(simCalls());
        if (!runs.isEmpty() && !runs.last().offMs)
            return true;
        poll(); // keep the driver's output flowing
        QThread::usleep(200);
    }
    return false;
}

bool DriverProcess::waitForExit(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (process_.state() != QProcess::NotRunning && !deadline.hasExpired())
        process_.waitForFinished(int(std::min<qint64>(deadline.remainingTime(), 50)));
    poll();
    return process_.state() == QProcess::NotRunning;
}
