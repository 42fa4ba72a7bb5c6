#pragma once
// An HTTP transport that answers from a table and records what was asked.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "update/core/feed/http.hpp"

namespace quorvale::update::testing {

class FakeHttp : public HttpTransport {
 public:
  void answer(const std::string& url, int status, std::string body = "", std::string reason = "") {
    table_[url] = HttpResponse{status, std::move(reason), {}, std::move(body)};
  }
  void fail(const std::string& url, std::string message) { table_[url] = Error{std::move(message)}; }

  // Like the real client: the size limit holds, and a body goes to onBody in pieces when the
  // request has one, with onProgress after each piece.
  Result<HttpResponse> get(const HttpRequest& request) override {
    requests.push_back(request);
    auto it = table_.find(request.url);
    if (it == table_.end()) return Error{"no route to " + request.url};
    if (auto* e = std::get_if<Error>(&it->second)) return *e;
    HttpResponse response = std::get<HttpResponse>(it->second);
    if (response.body.size() > request.maxBodyBytes) return Error{body_too_large_text(request.maxBodyBytes)};
    if (request.onBody) {
      const std::uint64_t total = response.body.size();
      for (std::size_t at = 0; at < response.body.size(); at += kPiece) {
        if (!request.onBody(std::string_view(response.body).substr(at, kPiece))) return Error{"write failed"};
        if (request.onProgress) request.onProgress(std::min<std::uint64_t>(at + kPiece, total), total);
      }
      response.body.clear();
    }
    return response;
  }

  static constexpr std::size_t kPiece = 1000;

  std::vector<HttpRequest> requests;

 private:
  std::map<std::string, std::variant<HttpResponse, Error>> table_;
};

}  // namespace quorvale::update::testing
