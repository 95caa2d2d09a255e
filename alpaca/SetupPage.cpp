/*
 * Serves the setup pages as HTML built in strings and takes the posted form back. takeSetupForm
 * passes the form to applySetupForm, which checks each field in form order and stops at the first
 * fault. If nothing is wrong, it hands a changed copy of the device's settings to
 * FocuserDevice::applySettings. Either way, the answer is setupFormPage drawn with a SetupView
 * carrying the news line; on refusal that view also carries the typed values and the faulty field.
 * setupFormPage builds its form through FormBody and puts statusSection above it; refreshScript's
 * script swaps that section every second and leaves the form alone.
 */
#include "alpaca/SetupPage.h"

#include "alpaca/DeviceMembers.h"

#include <cmath>

namespace alpaca {

namespace {
// The micrometer's units the page offers, as the INDI driver does: its
// readings count millimetres or inches.
constexpr double kMillimetre = 1000;
// Microns per unit of the micrometer: a millimetre is 1000 microns, an inch 25400.
constexpr double kInch = 25400;
// These match the ranges in ServerSettings, so a value the form takes is one loadSettings also
// accepts.
constexpr double kMaxStepsLimit = 10'000'000;
constexpr double kToleranceLimit = 1000;
constexpr double kZeroLimit = 100;
// How often an open page brings its account of the focuser up to date, ms.
constexpr int kRefreshMs = 1000;

// The night scheme: red on black, nothing brighter than a dim red, for eyes
// used to the dark. The browser remembers the choice (localStorage), and the
// scheme is set before the page is drawn, so that it never flashes white.
const char kNightStyle[] = "html[data-scheme=night],html[data-scheme=night] body{background:#000;color:#c00}"
                           "html[data-scheme=night] input,html[data-scheme=night] select,"
                           "html[data-scheme=night] button{background:#200;color:#e00;border:1px solid #600}"
                           "html[data-scheme=night] a{color:#f00}html[data-scheme=night] .fault{color:#f00}";
// Runs in the head before the body is parsed, so the saved scheme is in place before anything is
// painted; the try blocks let the page work where localStorage is refused.
const char kSchemeScript[] =
    "<script>\n"
    "const nelvarisScheme = s => { document.documentElement.dataset.scheme = s;"
    " try { localStorage.setItem('nelvaris-scheme', s); } catch (e) {} };\n"
    "try { document.documentElement.dataset.scheme = localStorage.getItem('nelvaris-scheme') || 'day'; } catch (e) {}\n"
    "</script>";
// Toggles between day and night through nelvarisScheme, which the head's script defines.
const char kSchemeButton[] =
    "<p><button type=\"button\" id=\"scheme\" onclick=\"nelvarisScheme("
    "document.documentElement.dataset.scheme === 'night' ? 'day' : 'night')\">Night scheme on/off</button></p>\n";

// The multi-argument arg fills %1 to %5 in one pass, both %1 with the escaped title; the body goes
// in unescaped, so each caller escapes what it puts there, and the scheme button always comes
// before it.
QByteArray page(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>body{font-family:sans-serif;margin:2em}label{display:block;margin:.6em 0}"
                          "input,select{margin-left:.5em}.fault{color:#b00}%3</style>%4</head>\n"
                          "<body><h1>%1</h1>\n%5%2</body></html>\n")
        .arg(title.toHtmlEscaped(), body, QLatin1String(kNightStyle), QLatin1String(kSchemeScript),
             QLatin1String(kSchemeButton))
        .toUtf8();
}

// The micrometer's text as it came, its unprintable bytes as \xHH.
QString printable(const std::string &text)
{
    QString shown;
    // Goes byte by byte: a tab becomes \x09, and each byte of a UTF-8 letter is escaped too, since
    // only 0x20 to 0x7e pass.
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f)
            shown += QChar(c);
        else
            shown += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return shown;
}

// The account of the focuser, replaced in place by the page's script.
QString statusSection(FocuserDevice &device)
{
    // One snapshot of the device, so all the rows agree with each other.
    const FocuserDevice::Look seen = device.look();
    QString position = QStringLiteral("unknown");
    if (seen.position)
        position = QStringLiteral("%1 steps").arg(*seen.position);
    QString reading = QStringLiteral("none yet");
    // Four decimals: a reading of 12.5 shows as 12.5000.
    if (seen.reading)
        reading = QString::number(*seen.reading, 'f', 4);
    if (seen.text)
        reading += QStringLiteral(" (its text: \"%1\")").arg(printable(*seen.text));
    const QString connection =
        seen.connected ? QStringLiteral("connected") : QStringLiteral("not connected (a client connects it)");
    // Position, reading and moving are shown only while connected; the reading is escaped because
    // it may hold the micrometer's own text.
    QString rows = QStringLiteral("<p>Connection: <span id=\"connection\">%1</span></p>\n").arg(connection);
    if (seen.connected) {
        rows += QStringLiteral("<p>Position: <span id=\"position\">%1</span>; the micrometer reads "
                               "<span id=\"reading\">%2</span></p>\n<p>Moving: <span id=\"moving\">%3</span></p>\n")
                    .arg(position, reading.toHtmlEscaped(), seen.moving ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    if (const QString unsaved = device.unsavedSettings(); !unsaved.isEmpty())
        rows += QStringLiteral("<p class=\"fault\">Not kept on the disk: <span id=\"unsaved\">%1</span>; in use until "
                               "the server ends</p>\n")
                    .arg(unsaved.toHtmlEscaped());
    // refreshScript looks up the id "status" in both the fresh and the open page, so renaming it
    // stops the refresh.
    return QStringLiteral("<section id=\"status\"><h2>The focuser now</h2>\n%1</section>\n").arg(rows);
}

// Fetches this page again and takes its account of the focuser, leaving the
// form (and what the user has typed) alone. Same origin, no other request.
QString refreshScript()
{
    // A failed fetch, or a page without the section, is ignored and the next tick tries again; the
    // path is fetched with a GET, so the form is never posted again.
    return QStringLiteral("<script>\nsetInterval(async () => {\n"
                          "  try {\n"
                          "    const answer = await fetch(location.pathname, {cache: 'no-store'});\n"
                          "    const fresh = new DOMParser().parseFromString(await answer.text(), 'text/html')"
                          ".getElementById('status');\n"
                          "    if (fresh) document.getElementById('status').replaceWith(fresh);\n"
                          "  } catch (e) {}\n"
                          "}, %1);\n</script>\n"
                          "<noscript><p>Reload the page to see the focuser as it is now.</p></noscript>\n")
        .arg(kRefreshMs);
}

// Builds the form: each field shows the kept value, or what was typed into
// a refused form, and the fault next to the field it concerns.
class FormBody {
public:
    // Holds a reference: the SetupView must outlive the FormBody, as it does within setupFormPage.
    explicit FormBody(const SetupView &view) : view_(view) {}

    QString shown(const char *name, const QString &kept) const
    {
        // On a refused form, each number and choice field shows what was typed; a field missing
        // from it shows empty rather than the kept value.
        if (view_.typed)
            return view_.typed->find(QLatin1String(name)).value_or(QString());
        return kept;
    }

    void add(const char *name, const QString &label, const QString &control)
    {
        // Only the field whose name matches faultyField gets the fault's class and text, with the
        // id name-fault; "form" matches none.
        const bool faulty = view_.faultyField == QLatin1String(name);
        QString fault;
        if (faulty)
            fault = QStringLiteral(" <strong class=\"fault\" id=\"%1-fault\">%2</strong>")
                        .arg(QLatin1String(name), view_.fault.toHtmlEscaped());
        body_ += QStringLiteral("<label%1>%2%3%4</label>\n")
                     .arg(faulty ? QStringLiteral(" class=\"fault\"") : QString(), label, control, fault);
    }

    void addNumber(const char *name, const QString &label, const QString &kept)
    {
        const bool faulty = view_.faultyField == QLatin1String(name);
        // The faulty field is marked invalid for assistive tools and takes the focus when the page
        // loads.
        add(name, label,
            QStringLiteral("<input name=\"%1\" value=\"%2\"%3>")
                .arg(QLatin1String(name), shown(name, kept).toHtmlEscaped(),
                     faulty ? QStringLiteral(" aria-invalid=\"true\" autofocus") : QString()));
    }

    void addChoice(const char *name, const QString &label, const QList<QPair<QString, QString>> &options,
                   const QString &kept)
    {
        const QString chosen = shown(name, kept);
        QString list;
        for (const auto &[value, text] : options) {
            // When no option's value equals the shown one, none is selected and the browser shows
            // the first.
            list += QStringLiteral("<option value=\"%1\"%2>%3</option>")
                        .arg(value.toHtmlEscaped(), value == chosen ? QStringLiteral(" selected") : QString(),
                             text.toHtmlEscaped());
        }
        add(name, label, QStringLiteral("<select name=\"%1\">%2</select>").arg(QLatin1String(name), list));
    }

    void addRaw(const QString &html) { body_ += html; }

    QString html() const
    {
        QString hidden;
        // Hidden fields go first, each name and value escaped, so they are sent back with every
        // post.
        for (const auto &[name, value] : view_.hiddenFields)
            hidden += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">\n")
                          .arg(name.toHtmlEscaped(), value.toHtmlEscaped());
        return QStringLiteral("<form method=\"post\">\n%1%2</form>\n").arg(hidden, body_);
    }

private:
    const SetupView &view_;
    QString body_;
};

QString unitNumber(double microns)
{
    // Ten significant digits keep the option value exact: 25400 stays "25400" and is compared as a
    // number when posted.
    return QString::number(microns, 'g', 10);
}

QList<QPair<QString, QString>> unitOptions(double kept)
{
    QList<QPair<QString, QString>> options = {
        {unitNumber(kMillimetre), QStringLiteral("millimetres (one step is 0.1 micron)")},
        {unitNumber(kInch), QStringLiteral("inches (one step is 2.54 microns)")},
    };
    // A kept unit other than millimetres or inches, say 500 from the file, is offered as a third
    // option, so keeping the form unchanged does not refuse it.
    if (kept != kMillimetre && kept != kInch)
        options.append({unitNumber(kept), QStringLiteral("as kept: %1 microns").arg(unitNumber(kept))});
    return options;
}

// A field that must be there and be a finite number.
std::optional<double> number(const Parameters &form, const char *name)
{
    const std::optional<QString> text = form.find(QLatin1String(name));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    // Missing, non-numeric, infinite and NaN values all give nothing; " 12 " passes after
    // trimming.
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

SetupProblem refused(const char *field, const QString &why)
{
    SetupProblem problem;
    problem.field = QLatin1String(field);
    problem.text = why;
    return problem;
}

std::optional<double> wholeWithin(const Parameters &form, const char *name, double lowest, double highest)
{
    const std::optional<double> value = number(form, name);
    // Refuses fractions and out-of-range values alike: for the tolerance, 0 and 2.5 fail, while
    // 1000 and 1e3 pass.
    if (!value || *value != std::floor(*value) || *value < lowest || *value > highest)
        return std::nullopt;
    return value;
}
} // namespace

QByteArray setupIndexPage()
{
    // Only focuser 0 is linked, at the form page's path.
    return page(QStringLiteral("Nelvaris Alpaca server"),
                QStringLiteral("<p><a href=\"/setup/v1/focuser/0/setup\">%1 (focuser 0)</a></p>\n")
                    .arg(deviceName().toHtmlEscaped()));
}

QByteArray setupFormPage(FocuserDevice &device, const SetupView &view)
{
    const ServerSettings s = device.settings();
    // --simulate forces the switch on whatever the kept value is.
    const bool simulating = device.simulationForced() || s.simulate;
    QString body = statusSection(device);
    if (!view.news.isEmpty())
        body += QStringLiteral("<p><strong id=\"news\">%1</strong></p>\n").arg(view.news.toHtmlEscaped());
    FormBody form(view);
    form.addRaw(QStringLiteral("<label>Adapter library<input value=\"%1\" size=\"60\" readonly></label>\n")
                    .arg(device.libraryPath().toHtmlEscaped()));
    // After a refused post, the box shows what was sent, with presence meaning ticked; when
    // forced, it is always ticked and disabled.
    const bool ticked = view.typed && !device.simulationForced()
                            ? view.typed->find(QStringLiteral("simulate")).has_value()
                            : simulating;
    form.addRaw(QStringLiteral("<label>Simulated focuser<input type=\"checkbox\" name=\"simulate\"%1%2>%3</label>\n")
                    .arg(ticked ? QStringLiteral(" checked") : QString(),
                         device.simulationForced() ? QStringLiteral(" disabled") : QString(),
                         device.simulationForced() ? QStringLiteral(" on: the server was started with --simulate")
                                                   : QString()));
    form.addNumber("maxsteps", QStringLiteral("Maximum, steps"), QString::number(s.maxSteps));
    form.addNumber("zeroreading", QStringLiteral("Zero: the micrometer's reading at step 0"),
                   QString::number(s.zeroReading, 'f', 4));
    const QString approach = s.approachFrom == focuser::Side::Above ? QStringLiteral("above") : QStringLiteral("below");
    form.addChoice("approach", QStringLiteral("Final approach"),
                   {{QStringLiteral("below"), QStringLiteral("from below (reading rising)")},
                    {QStringLiteral("above"), QStringLiteral("from above (reading falling)")}},
                   approach);
    form.addNumber("tolerance", QStringLiteral("Tolerance, steps"), QString::number(s.toleranceSteps));
    form.addChoice("micronsperunit", QStringLiteral("The micrometer counts in"), unitOptions(s.micronsPerUnit),
                   unitNumber(s.micronsPerUnit));
    form.addRaw(QStringLiteral("<p>The simulation switch takes effect at the next connection; the rest from the next "
                               "move on.</p>\n<button type=\"submit\">Keep</button>\n"));
    // The script after the form starts the once-a-second refresh of the status section.
    body += form.html() + refreshScript();
    return page(QStringLiteral("%1 setup").arg(deviceName()), body);
}

SetupProblem applySetupForm(FocuserDevice &device, const Parameters &form)
{
    // Starts from the current settings, so the UniqueID and anything the form lacks carry over.
    ServerSettings changed = device.settings();
    // Fields are checked in the order they appear; the first fault returns before anything is
    // changed.
    const std::optional<double> maxSteps = wholeWithin(form, "maxsteps", 1, kMaxStepsLimit);
    if (!maxSteps)
        return refused("maxsteps", QStringLiteral("The maximum is a whole number of steps, 1 to 10000000"));
    const std::optional<double> zero = number(form, "zeroreading");
    if (!zero || std::fabs(*zero) > kZeroLimit)
        return refused("zeroreading", QStringLiteral("The zero is a reading from -100 to 100"));
    const std::optional<QString> approach = form.find(QStringLiteral("approach"));
    // A missing approach is an empty optional, which compares unequal to both texts and is
    // refused.
    if (approach != QLatin1String("below") && approach != QLatin1String("above"))
        return refused("approach", QStringLiteral("The final approach is from below or from above"));
    const std::optional<double> tolerance = wholeWithin(form, "tolerance", 1, kToleranceLimit);
    if (!tolerance)
        return refused("tolerance", QStringLiteral("The tolerance is a whole number of steps, 1 to 1000"));
    const std::optional<double> microns = number(form, "micronsperunit");
    // The kept unit is accepted besides the two offered, matching the third option unitOptions
    // adds.
    if (!microns || (*microns != kMillimetre && *microns != kInch && *microns != changed.micronsPerUnit))
        return refused("micronsperunit", QStringLiteral("The micrometer counts in millimetres or inches"));
    changed.maxSteps = static_cast<int>(*maxSteps);
    changed.zeroReading = *zero;
    changed.toleranceSteps = static_cast<int>(*tolerance);
    changed.micronsPerUnit = *microns;
    changed.approachFrom = *approach == QLatin1String("above") ? focuser::Side::Above : focuser::Side::Below;
    // A checkbox that is not ticked is not sent at all; one that is
    // disabled (--simulate given) is not either, and the kept value stays.
    if (!device.simulationForced())
        changed.simulate = form.find(QStringLiteral("simulate")).has_value();
    // A refusal by applySettings is filed under "form", which names no control, so it shows only
    // in the news line.
    const FocuserDevice::Applied applied = device.applySettings(changed);
    if (!applied.problem.isEmpty())
        return refused("form", applied.problem);
    SetupProblem taken;
    taken.unsaved = applied.unsaved;
    taken.pending = applied.pending;
    return taken;
}

SetupAnswer takeSetupForm(FocuserDevice &device, const Parameters &form, SetupView view)
{
    const SetupProblem problem = applySetupForm(device, form);
    // pending outranks unsaved: a write still under way says nothing yet about failure.
    if (problem.kept()) {
        view.news = QStringLiteral("Kept.");
        if (problem.pending)
            view.news = QStringLiteral("In use, and not written yet: the disk is slow to answer. Reload the page "
                                       "later to see whether they were kept.");
        else if (!problem.unsaved.isEmpty())
            view.news = QStringLiteral("In use, but NOT kept: %1. The server goes on with these values until it "
                                       "ends; at the next start the ones kept before come back.")
                            .arg(problem.unsaved);
        // view.typed stays as passed, empty by default, so the fields show the values now kept.
        return {200, setupFormPage(device, view)};
    }
    view.news = QStringLiteral("Not kept: %1.").arg(problem.text);
    // The form goes back as typed with status 400, so the user corrects it rather than typing it
    // all again.
    view.typed = form;
    view.faultyField = problem.field;
    view.fault = problem.text;
    return {400, setupFormPage(device, view)};
}

} // namespace alpaca
