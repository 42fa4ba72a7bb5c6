#pragma once
// An HTTP transport that answers from a table and records what was asked.

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "update/http.hpp"

namespace quorvale::update::testing {

class FakeHttp : public HttpTransport {
 public:
  void answer(const std::string& url, int status, std::string body = "", std::string reason = "") {
    table_[url] = HttpResponse{status, std::move(reason), {}, std::move(body)};
  }
  void fail(const std::string& url, std::string message) { table_[url] = Error{std::move(message)}; }

  Result<HttpResponse> get(const HttpRequest& request) override {
    requests.push_back(request);
    auto it = table_.find(request.url);
    if (it == table_.end()) return Error{"no route to " + request.url};
    if (auto* e = std::get_if<Error>(&it->second)) return *e;
    return std::get<HttpResponse>(it->second);
  }

  std::vector<HttpRequest> requests;

 private:
  std::map<std::string, std::variant<HttpResponse, Error>> table_;
};

}  // namespace quorvale::update::testing
