/*
 * Decides whether the server acts on a request, judging its headers, whether it has a body, and a
 * per-process form token. The constructor fixes the set of accepted host names once; refusal
 * applies the Host checks to every request and the Origin and content-type checks only to methods
 * other than GET, HEAD and OPTIONS. The form token is kept under a mutex and renewed lazily
 * whenever formToken or formTokenMatches is called, with the previous one still accepted after a
 * renewal.
 */
#include "alpaca/RequestGuard.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QRandomGenerator>

#include <unistd.h>

namespace alpaca {

namespace {
HttpResponse refused(int status, const QString &why)
{
    return HttpResponse::plain(status, why.toStdString());
}

QString normalName(QString name)
{
    // Names compare lower case without trailing dots, so "Box.Local." and "box.local" are one.
    name = name.trimmed().toLower();
    while (name.endsWith(u'.'))
        name.chop(1);
    return name;
}

// The host part of a Host header or an origin's authority: "[::1]:11111"
// gives "::1", "name:80" "name"; nothing when it is malformed.
std::optional<QString> hostPart(const QString &authority)
{
    if (authority.startsWith(u'[')) {
        // For "[::1]:11111" the bracket closes at 4 and mid(1, 3) gives "::1"; text after ']' that
        // does not start with a colon makes it malformed.
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        const QString rest = authority.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return std::nullopt;
        return authority.mid(1, close - 1);
    }
    const qsizetype colon = authority.indexOf(u':');
    if (colon >= 0 && authority.indexOf(u':', colon + 1) >= 0)
        return std::nullopt; // an IPv6 address needs its brackets
    // With no colon the whole authority is the host; "name:" with an empty port still gives
    // "name".
    return colon < 0 ? authority : authority.left(colon);
}

QString systemHostName()
{
    char name[256] = {};
    // One byte is held back so the buffer stays terminated even if gethostname truncates without a
    // null.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

QString randomToken()
{
    // Two 64-bit values from the system generator, each padded to 16 hex digits, give a
    // 32-character token.
    const quint64 parts[] = {QRandomGenerator::system()->generate64(), QRandomGenerator::system()->generate64()};
    return QString::number(parts[0], 16).rightJustified(16, u'0')
           + QString::number(parts[1], 16).rightJustified(16, u'0');
}

// Compared in full whatever differs first: the time tells nothing.
bool sameToken(const QString &given, const QString &token)
{
    // An empty token matches nothing, so a cleared previousToken_ never accepts an empty value.
    if (token.isEmpty() || given.size() != token.size())
        return false;
    int differences = 0;
    for (qsizetype i = 0; i < given.size(); ++i)
        differences |= given[i].unicode() ^ token[i].unicode();
    return differences == 0;
}

int headerCount(const HttpRequest &request, const char *name)
{
    int count = 0;
    for (const auto &[key, value] : request.headers)
        count += QByteArray::fromStdString(key).compare(name, Qt::CaseInsensitive) == 0;
    return count;
}

bool isFormType(const std::string &contentType)
{
    // Parameters after ';', such as a charset, are dropped before comparing.
    const QString type = QString::fromStdString(contentType).section(u';', 0, 0).trimmed();
    return type.compare(QLatin1String("application/x-www-form-urlencoded"), Qt::CaseInsensitive) == 0;
}
} // namespace

RequestGuard::RequestGuard(const QStringList &extraNames, std::chrono::milliseconds tokenLifetime)
    : tokenLifetime_(tokenLifetime), formToken_(randomToken()), tokenMade_(std::chrono::steady_clock::now())
{
    QStringList candidates{QStringLiteral("localhost"), systemHostName(), QHostInfo::localHostName()};
    const QString domain = QHostInfo::localDomainName();
    // Iterates a copy of the two system names, so appending inside the loop adds no new rounds; a
    // dotted name gets no suffix. For "box" with domain "lan" this adds box.local and box.lan.
    for (const QString &name : QStringList(candidates.mid(1))) {
        if (name.isEmpty() || name.contains(u'.'))
            continue;
        candidates.append(name + QStringLiteral(".local"));
        if (!domain.isEmpty())
            candidates.append(name + u'.' + domain);
    }
    candidates += extraNames;
    // Every candidate, the extra names included, is normalised; empty names and duplicates are
    // dropped.
    for (const QString &candidate : candidates) {
        const QString name = normalName(candidate);
        if (!name.isEmpty() && !names_.contains(name))
            names_.append(name);
    }
}

// Expects tokenMutex_ to be held; both callers lock it first.
void RequestGuard::renewTokenIfOld() const
{
    const auto now = std::chrono::steady_clock::now();
    if (now - tokenMade_ < tokenLifetime_)
        return;
    // Renewed twice over when it has not been asked for a long time: a
    // page that old is reloaded.
    previousToken_ = now - tokenMade_ < 2 * tokenLifetime_ ? formToken_ : QString();
    formToken_ = randomToken();
    tokenMade_ = now;
}

QString RequestGuard::formToken() const
{
    const std::lock_guard lock(tokenMutex_);
    renewTokenIfOld();
    return formToken_;
}

bool RequestGuard::hostIsOurs(const std::string &host) const
{
    // An empty or malformed Host, "[]" included, is refused.
    const std::optional<QString> name = hostPart(QString::fromStdString(host).trimmed());
    if (!name || name->isEmpty())
        return false;
    // An address can be nobody's rebound name.
    if (!QHostAddress(*name).isNull())
        return true;
    // Any other name must be in names_ after the same normalising.
    return names_.contains(normalName(*name));
}

bool RequestGuard::originMatches(const std::string &origin, const std::string &host)
{
    // This server speaks plain HTTP: its pages' origin is http://<Host>.
    const QString given = QString::fromStdString(origin).trimmed();
    const QString own = QStringLiteral("http://") + QString::fromStdString(host).trimmed();
    return given.compare(own, Qt::CaseInsensitive) == 0;
}

bool RequestGuard::formTokenMatches(const QString &given) const
{
    const std::lock_guard lock(tokenMutex_);
    renewTokenIfOld();
    // The current or the previous token is accepted.
    return sameToken(given, formToken_) || sameToken(given, previousToken_);
}

std::optional<HttpResponse> RequestGuard::refusal(const HttpRequest &request) const
{
    // Two Hosts: which one the request meant is anybody's guess.
    if (headerCount(request, "Host") > 1)
        return refused(400, QStringLiteral("A request names one Host, not %1").arg(headerCount(request, "Host")));
    const std::string host = request.header("Host");
    if (!hostIsOurs(host))
        return refused(403, QStringLiteral("The Host header must name this server, not \"%1\"; "
                                           "start the server with --host-name to add a name")
                                .arg(QString::fromStdString(host).left(100)));
    // GET, HEAD and OPTIONS pass after the Host checks alone.
    const bool changes = request.method != "GET" && request.method != "HEAD" && request.method != "OPTIONS";
    if (!changes)
        return std::nullopt;
    // A request sending no Origin passes this check.
    if (request.hasHeader("Origin") && !originMatches(request.header("Origin"), host))
        return refused(403, QStringLiteral("A request from a page of another origin changes nothing here"));
    if (request.hasHeader("Content-Type") && !isFormType(request.header("Content-Type")))
        return refused(415, QStringLiteral("The body must be a form (application/x-www-form-urlencoded)"));
    // A body without a Content-Type is refused; an empty body may come without one.
    if (!request.hasHeader("Content-Type") && !request.body.empty())
        return refused(415, QStringLiteral("A body needs its type: application/x-www-form-urlencoded"));
    return std::nullopt;
}

} // namespace alpaca
