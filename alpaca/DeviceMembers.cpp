#include "alpaca/DeviceMembers.h"

#include <QJsonArray>

namespace alpaca {

namespace {
using Handler = std::function<Answer(FocuserDevice &, const Parameters &)>;

// Members that say something of the focuser itself answer NotConnected
// until a client has connected it.
Handler whenConnected(std::function<QJsonValue(FocuserDevice &)> value)
{
    return [value](FocuserDevice &device, const Parameters &) {
        if (!device.connected())
            return Answer::error(kNotConnected, QStringLiteral("The focuser is not connected"));
        return Answer::of(value(device));
    };
}

Handler constant(const QJsonValue &value)
{
    return [value](FocuserDevice &, const Parameters &) { return Answer::of(value); };
}

Handler notImplemented(const char *what)
{
    const QString message = QString::fromLatin1(what);
    return [message](FocuserDevice &, const Parameters &) { return Answer::error(kNotImplemented, message); };
}

Answer setTempComp(FocuserDevice &device, const Parameters &parameters)
{
    const bool on = parameters.requiredBool(QStringLiteral("TempComp"));
    if (on)
        return Answer::error(kNotImplemented, QStringLiteral("This focuser has no temperature compensation"));
    if (!device.connected())
        return Answer::error(kNotConnected, QStringLiteral("The focuser is not connected"));
    return Answer::done();
}

std::vector<Member> makeMembers()
{
    const auto get = Method::Get;
    const auto put = Method::Put;
    return {
        // Common to every device.
        {QStringLiteral("connected"), get, [](FocuserDevice &d, const Parameters &) { return Answer::of(d.connected()); }},
        {QStringLiteral("connected"), put,
         [](FocuserDevice &d, const Parameters &p) { return d.setConnected(p.requiredBool(QStringLiteral("Connected"))); }},
        {QStringLiteral("connecting"), get, [](FocuserDevice &d, const Parameters &) { return d.connecting(); }},
        {QStringLiteral("connect"), put, [](FocuserDevice &d, const Parameters &) { return d.startConnecting(); }},
        {QStringLiteral("disconnect"), put, [](FocuserDevice &d, const Parameters &) { return d.disconnect(); }},
        {QStringLiteral("description"), get,
         constant(QStringLiteral("Motorised focuser whose position a digital micrometer measures"))},
        {QStringLiteral("driverinfo"), get,
         constant(QStringLiteral("Nelvaris Alpaca server %1: positions in steps of the micrometer's last digit "
                                 "(0.0001)")
                      .arg(QLatin1String(NELVARIS_VERSION)))},
        {QStringLiteral("driverversion"), get, constant(driverVersion())},
        {QStringLiteral("interfaceversion"), get, constant(kInterfaceVersion)},
        {QStringLiteral("name"), get, constant(deviceName())},
        {QStringLiteral("supportedactions"), get, constant(QJsonArray())},
        {QStringLiteral("devicestate"), get, [](FocuserDevice &d, const Parameters &) { return d.deviceState(); }},
        {QStringLiteral("action"), put,
         [](FocuserDevice &, const Parameters &) {
             return Answer::error(kActionNotImplemented, QStringLiteral("This device has no actions"));
         }},
        {QStringLiteral("commandblind"), put, notImplemented("Raw commands are not supported")},
        {QStringLiteral("commandbool"), put, notImplemented("Raw commands are not supported")},
        {QStringLiteral("commandstring"), put, notImplemented("Raw commands are not supported")},
        // The focuser's own.
        {QStringLiteral("absolute"), get, whenConnected([](FocuserDevice &) { return true; })},
        {QStringLiteral("ismoving"), get, [](FocuserDevice &d, const Parameters &) { return d.isMoving(); }},
        {QStringLiteral("maxincrement"), get, whenConnected([](FocuserDevice &d) { return d.settings().maxSteps; })},
        {QStringLiteral("maxstep"), get, whenConnected([](FocuserDevice &d) { return d.settings().maxSteps; })},
        {QStringLiteral("position"), get, [](FocuserDevice &d, const Parameters &) { return d.position(); }},
        {QStringLiteral("stepsize"), get,
         whenConnected([](FocuserDevice &d) { return d.settings().micronsPerUnit / StepScale::kStepsPerUnit; })},
        {QStringLiteral("tempcomp"), get, whenConnected([](FocuserDevice &) { return false; })},
        {QStringLiteral("tempcomp"), put, setTempComp},
        {QStringLiteral("tempcompavailable"), get, whenConnected([](FocuserDevice &) { return false; })},
        {QStringLiteral("temperature"), get, notImplemented("This focuser has no temperature sensor")},
        {QStringLiteral("halt"), put, [](FocuserDevice &d, const Parameters &) { return d.halt(); }},
        {QStringLiteral("move"), put,
         [](FocuserDevice &d, const Parameters &p) { return d.move(p.requiredInt(QStringLiteral("Position"))); }},
    };
}
} // namespace

const std::vector<Member> &focuserMembers()
{
    static const std::vector<Member> members = makeMembers();
    return members;
}

QString deviceName()
{
    return QStringLiteral("Nelvaris focuser");
}

QString driverVersion()
{
    // Major.minor, as clients compare it.
    const QStringList parts = QStringLiteral(NELVARIS_VERSION).split(u'.');
    return parts.mid(0, 2).join(u'.');
}

} // namespace alpaca
