// One HTTP request as the server's routing sees it, and the answer it makes,
// apart from the library that carries them. The path and the query are
// kept as they came, not decoded: a path is routed before anything in it is
// decoded, so "%2F" never becomes a separator.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace alpaca {

struct HttpRequest {
    std::string method;
    std::string path;  // as sent, up to the '?'
    std::string query; // as sent, after the '?'
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of this name, whatever its case; empty when absent.
    std::string header(const std::string &name) const;
    bool hasHeader(const std::string &name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    void set_content(std::string text, const char *type)
    {
        body = std::move(text);
        contentType = type;
    }
    void set_header(const std::string &name, const std::string &value) { headers.emplace_back(name, value); }

    // An answer of one line of plain text, the server's own words: refusals
    // and errors outside the API's JSON.
    static HttpResponse plain(int status, const std::string &text)
    {
        HttpResponse response;
        response.status = status;
        response.set_content(text + "\n", "text/plain; charset=utf-8");
        return response;
    }
};

} // namespace alpaca
