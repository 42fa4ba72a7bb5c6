#pragma once
// The HTTP client the update machinery talks through. The real one (http_curl.hpp) speaks
// HTTPS; tests give a fake that answers from a table.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/result.hpp"

namespace quorvale::update {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The most a feed document may hold: a feed is a few kilobytes; anything near this is broken
// or hostile, and it is read into memory.
inline constexpr std::uint64_t kFeedMaxBytes = 1024 * 1024;

struct HttpRequest {
  std::string url;
  HttpHeaders headers;                               // sent in addition to the User-Agent
  std::optional<std::chrono::milliseconds> timeout;  // whole request; none means no limit
  // The largest body accepted; a longer one (announced or received) ends the request with a
  // transport error. Bodies are never decoded: these are the bytes the server sent.
  std::uint64_t maxBodyBytes = kFeedMaxBytes;
  // When set, the body is handed over here piece by piece instead of being collected in
  // HttpResponse::body; returning false ends the request with a transport error.
  std::function<bool(std::string_view)> onBody;
  // Called as the body arrives: the bytes received so far and the announced length, if any.
  std::function<void(std::uint64_t, std::optional<std::uint64_t>)> onProgress;
};

struct HttpResponse {
  int status = 0;
  std::string reason;  // as the server sent it; may be empty (HTTP/2 has none)
  HttpHeaders headers;
  std::string body;  // empty when the request had onBody

  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // A GET request. An Error is a transport failure (no connection, TLS, time limit) and
  // carries the client's description; any HTTP status is a response.
  virtual Result<HttpResponse> get(const HttpRequest& request) = 0;
};

// The transport error for a body beyond `limit` bytes.
std::string body_too_large_text(std::uint64_t limit);

// "404 Not Found": the code and its standard reason phrase, else the server's, else a mark.
std::string status_text(int status, std::string_view server_reason);

}  // namespace quorvale::update
