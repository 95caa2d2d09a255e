// What a request must show before the server does anything for it. Alpaca
// has no authentication, so the server defends what it can tell:
//  - the Host header names this server: an IP address, "localhost", this
//    machine's own names or one given with --host-name. A web page that
//    rebinds a name of its own to this machine's address cannot pass it;
//  - a request that changes something (PUT, POST) from a web page of
//    another origin is refused: its Origin, when sent, is this server's own;
//  - a PUT's or POST's body is a form (or there is none): a web page's
//    "simple" cross-site text/plain post is not read as one;
//  - the setup page's form carries a token that only this process knows,
//    made anew every so often (a page keeps working across one renewal);
//  - a request names one Host, not two.
#pragma once

#include "alpaca/HttpMessage.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <mutex>
#include <optional>

namespace alpaca {

class RequestGuard {
public:
    static constexpr std::chrono::minutes kTokenLifetime{60};

    // The machine's names are looked up once, here; `extraNames` from
    // --host-name are taken as they are.
    explicit RequestGuard(const QStringList &extraNames = {}, std::chrono::milliseconds tokenLifetime = kTokenLifetime);

    // The refusal for a request that may not be served (400, 403, 415), or
    // nothing.
    std::optional<HttpResponse> refusal(const HttpRequest &request) const;
    bool hostIsOurs(const std::string &host) const;
    static bool originMatches(const std::string &origin, const std::string &host);

    // The setup form's token, made at random, and anew once it has lived
    // its time; the one before it is still taken.
    QString formToken() const;
    bool formTokenMatches(const QString &given) const;

    const QStringList &names() const { return names_; }

private:
    void renewTokenIfOld() const;

    QStringList names_; // lower case, without a trailing dot
    const std::chrono::milliseconds tokenLifetime_;
    mutable std::mutex tokenMutex_;
    mutable QString formToken_;
    mutable QString previousToken_;
    mutable std::chrono::steady_clock::time_point tokenMade_;
};

} // namespace alpaca
