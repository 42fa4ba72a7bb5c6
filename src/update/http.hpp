#pragma once
// The HTTP client the update machinery talks through. The real one (http_curl.hpp) speaks
// HTTPS; tests give a fake that answers from a table.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/result.hpp"

namespace quorvale::update {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string url;
  HttpHeaders headers;                               // sent in addition to the User-Agent
  std::optional<std::chrono::milliseconds> timeout;  // whole request; none means no limit
};

struct HttpResponse {
  int status = 0;
  std::string reason;  // as the server sent it; may be empty (HTTP/2 has none)
  HttpHeaders headers;
  std::string body;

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

// "404 Not Found": the code and its standard reason phrase, else the server's, else a mark.
std::string status_text(int status, std::string_view server_reason);

}  // namespace quorvale::update
