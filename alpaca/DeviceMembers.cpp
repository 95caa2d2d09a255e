/*
 * Builds the table of the focuser's Alpaca members: each pairs a lowercase member name and an HTTP
 * method with a handler that turns the device and the request's parameters into an Answer. Small
 * helper factories cover the common shapes: a fixed value, a value needing a connection, a fixed
 * NotImplemented error. Every GET handler is further wrapped so that an error still carries an
 * empty value of the member's type. The table is built once and shared by every caller.
 */
#include "alpaca/DeviceMembers.h"

#include <QJsonArray>

namespace alpaca {

namespace {
using Handler = std::function<Answer(FocuserDevice &, const Parameters &)>;

// Members that say something of the focuser itself answer NotConnected
// until a client has connected it.
Handler whenConnected(std::function<QJsonValue(FocuserDevice &)> value)
{
    // The value function runs only after the connection check, so it may assume a connected
    // device.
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
    // The message is converted once, when the table is built, not on every request.
    return [message](FocuserDevice &, const Parameters &) { return Answer::error(kNotImplemented, message); };
}

Answer setTempComp(FocuserDevice &device, const Parameters &parameters)
{
    // TempComp is read before the connection is checked, so true answers NotImplemented even while
    // disconnected, and only false needs a connection.
    const bool on = parameters.requiredBool(QStringLiteral("TempComp"));
    if (on)
        return Answer::error(kNotImplemented, QStringLiteral("This focuser has no temperature compensation"));
    if (!device.connected())
        return Answer::error(kNotConnected, QStringLiteral("The focuser is not connected"));
    return Answer::done();
}

// A GET's answer carries Value even when it is an error: the empty value of
// the member's type, as strict clients expect.
Handler carryingValue(const QJsonValue &empty, Handler handler)
{
    return [empty, handler = std::move(handler)](FocuserDevice &device, const Parameters &parameters) {
        Answer answer = handler(device, parameters);
        // An answer that already carries a value, error or not, is left as it is.
        if (answer.errorNumber != kOk && answer.value.isUndefined())
            answer.value = empty;
        return answer;
    };
}

std::vector<Member> makeMembers()
{
    // Only get() adds carryingValue: PUT answers are passed through untouched.
    const auto get = [](const char *name, const QJsonValue &empty, Handler handler) {
        return Member{QLatin1String(name), Method::Get, carryingValue(empty, std::move(handler))};
    };
    const auto put = [](const char *name, Handler handler) {
        return Member{QLatin1String(name), Method::Put, std::move(handler)};
    };
    // The empty value of each type.
    const QJsonValue no(false);
    const QJsonValue zero(0);
    const QJsonValue text{QString()};
    const QJsonValue list{QJsonArray()};
    // Members built with whenConnected answer NotConnected until connected, while ismoving,
    // position and devicestate leave that to the device's own methods; temperature still carries
    // Value 0 with its NotImplemented error.
    return {
        // Common to every device.
        get("connected", no, [](FocuserDevice &d, const Parameters &) { return Answer::of(d.connected()); }),
        put("connected",
            [](FocuserDevice &d, const Parameters &p) {
                // The Connected parameter is required; how a missing or unparsable one is answered
                // is left to Parameters.
                return d.setConnected(p.requiredBool(QStringLiteral("Connected")));
            }),
        get("connecting", no, [](FocuserDevice &d, const Parameters &) { return d.connecting(); }),
        put("connect", [](FocuserDevice &d, const Parameters &) { return d.startConnecting(); }),
        put("disconnect", [](FocuserDevice &d, const Parameters &) { return d.disconnect(); }),
        get("description", text,
            constant(QStringLiteral("Motorised focuser whose position a digital micrometer measures"))),
        get("driverinfo", text,
            constant(QStringLiteral("Nelvaris Alpaca server %1: positions in steps of the micrometer's last digit "
                                    "(0.0001)")
                         .arg(QLatin1String(NELVARIS_VERSION)))),
        get("driverversion", text, constant(driverVersion())),
        get("interfaceversion", zero, constant(kInterfaceVersion)),
        get("name", text, constant(deviceName())),
        get("supportedactions", list, constant(QJsonArray())),
        get("devicestate", list, [](FocuserDevice &d, const Parameters &) { return d.deviceState(); }),
        put("action",
            [](FocuserDevice &, const Parameters &) {
                return Answer::error(kActionNotImplemented, QStringLiteral("This device has no actions"));
            }),
        put("commandblind", notImplemented("Raw commands are not supported")),
        put("commandbool", notImplemented("Raw commands are not supported")),
        put("commandstring", notImplemented("Raw commands are not supported")),
        // The focuser's own.
        get("absolute", no, whenConnected([](FocuserDevice &) { return true; })),
        get("ismoving", no, [](FocuserDevice &d, const Parameters &) { return d.isMoving(); }),
        get("maxincrement", zero, whenConnected([](FocuserDevice &d) { return d.settings().maxSteps; })),
        get("maxstep", zero, whenConnected([](FocuserDevice &d) { return d.settings().maxSteps; })),
        get("position", zero, [](FocuserDevice &d, const Parameters &) { return d.position(); }),
        get("stepsize", zero, whenConnected([](FocuserDevice &d) {
                // micronsPerUnit divided by StepScale::kStepsPerUnit gives the microns in one
                // step.
                return d.settings().micronsPerUnit / servers::StepScale::kStepsPerUnit;
            })),
        get("tempcomp", no, whenConnected([](FocuserDevice &) { return false; })),
        put("tempcomp", setTempComp),
        get("tempcompavailable", no, whenConnected([](FocuserDevice &) { return false; })),
        get("temperature", zero, notImplemented("This focuser has no temperature sensor")),
        put("halt", [](FocuserDevice &d, const Parameters &) { return d.halt(); }),
        put("move",
            [](FocuserDevice &d, const Parameters &p) { return d.move(p.requiredInt(QStringLiteral("Position"))); }),
    };
}
} // namespace

const std::vector<Member> &focuserMembers()
{
    // A function-local static: built on first use, once, even when first called from several
    // threads.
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
    // "1.4.2" gives "1.4"; a version without a dot comes back whole, since mid() stops at the
    // list's end.
    return parts.mid(0, 2).join(u'.');
}

} // namespace alpaca
