#include "alpaca/SetupPage.h"

#include "alpaca/DeviceMembers.h"

#include <cmath>

namespace alpaca {

namespace {
QByteArray page(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>body{font-family:sans-serif;margin:2em}label{display:block;margin:.6em 0}"
                          "input,select{margin-left:.5em}</style></head>\n<body><h1>%1</h1>\n%2</body></html>\n")
        .arg(title.toHtmlEscaped(), body)
        .toUtf8();
}

QString numberField(const char *name, const char *label, const QString &value)
{
    return QStringLiteral("<label>%1<input name=\"%2\" value=\"%3\"></label>\n")
        .arg(QLatin1String(label), QLatin1String(name), value.toHtmlEscaped());
}

QString option(const char *value, const char *label, bool selected)
{
    return QStringLiteral("<option value=\"%1\"%2>%3</option>")
        .arg(QLatin1String(value), selected ? QStringLiteral(" selected") : QString(), QLatin1String(label));
}

// A form field that must be there and be a number.
std::optional<double> number(const Parameters &form, const char *name)
{
    const std::optional<QString> text = form.find(QLatin1String(name));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}
} // namespace

QByteArray setupIndexPage()
{
    return page(QStringLiteral("Nelvaris Alpaca server"),
                QStringLiteral("<p><a href=\"/setup/v1/focuser/0/setup\">%1 (focuser 0)</a></p>\n")
                    .arg(deviceName().toHtmlEscaped()));
}

QByteArray setupFormPage(const FocuserDevice &device, const QString &formToken, const QString &news)
{
    const ServerSettings s = device.settings();
    const bool above = s.approachFrom == focuser::Side::Above;
    QString body;
    if (!news.isEmpty())
        body += QStringLiteral("<p><strong>%1</strong></p>\n").arg(news.toHtmlEscaped());
    body += QStringLiteral("<form method=\"post\">\n");
    body += QStringLiteral("<input type=\"hidden\" name=\"formtoken\" value=\"%1\">\n").arg(formToken.toHtmlEscaped());
    body += QStringLiteral("<label>Adapter library<input value=\"%1\" size=\"60\" readonly></label>\n")
                .arg(device.libraryPath().toHtmlEscaped());
    body += QStringLiteral("<label>Simulated focuser<input type=\"checkbox\" name=\"simulate\"%1%2></label>\n")
                .arg(s.simulate ? QStringLiteral(" checked") : QString(),
                     device.simulationForced() ? QStringLiteral(" disabled title=\"--simulate is given\"") : QString());
    body += numberField("maxsteps", "Maximum, steps", QString::number(s.maxSteps));
    body += numberField("zeroreading", "Zero: the micrometer's reading at step 0", QString::number(s.zeroReading, 'f', 4));
    body += QStringLiteral("<label>Final approach<select name=\"approach\">%1%2</select></label>\n")
                .arg(option("below", "from below (reading rising)", !above),
                     option("above", "from above (reading falling)", above));
    body += numberField("tolerance", "Tolerance, steps", QString::number(s.toleranceSteps));
    body += numberField("micronsperunit", "The micrometer's unit, microns", QString::number(s.micronsPerUnit));
    body += QStringLiteral("<p>The simulation switch takes effect at the next connection; the rest from the next "
                           "move on.</p>\n<button type=\"submit\">Keep</button>\n</form>\n");
    return page(QStringLiteral("%1 setup").arg(deviceName()), body);
}

QString applySetupForm(FocuserDevice &device, const Parameters &form)
{
    ServerSettings changed = device.settings();
    const std::optional<double> maxSteps = number(form, "maxsteps");
    const std::optional<double> zero = number(form, "zeroreading");
    const std::optional<double> tolerance = number(form, "tolerance");
    const std::optional<double> microns = number(form, "micronsperunit");
    const std::optional<QString> approach = form.find(QStringLiteral("approach"));
    if (!maxSteps || !zero || !tolerance || !microns || !approach)
        return QStringLiteral("Every field needs a number");
    if (*maxSteps != std::floor(*maxSteps) || *tolerance != std::floor(*tolerance))
        return QStringLiteral("The maximum and the tolerance are whole steps");
    if (*approach != QLatin1String("below") && *approach != QLatin1String("above"))
        return QStringLiteral("The final approach is from below or from above");
    if (*maxSteps > 10'000'000 || *tolerance > 1000)
        return QStringLiteral("The maximum must lie within 1..10000000 steps, the tolerance within 1..1000");
    changed.maxSteps = static_cast<int>(*maxSteps);
    changed.zeroReading = *zero;
    changed.toleranceSteps = static_cast<int>(*tolerance);
    changed.micronsPerUnit = *microns;
    changed.approachFrom = *approach == QLatin1String("above") ? focuser::Side::Above : focuser::Side::Below;
    // A checkbox that is not ticked is not sent at all; one that is
    // disabled (--simulate given) is not either, and the kept value stays.
    if (!device.simulationForced())
        changed.simulate = form.find(QStringLiteral("simulate")).has_value();
    return device.applySettings(changed);
}

} // namespace alpaca
