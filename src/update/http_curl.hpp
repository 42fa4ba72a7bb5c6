#pragma once
// The HTTPS client of the update machinery, on libcurl: certificates checked against the
// system's store, the usual proxy variables honoured, redirects followed over HTTPS only.

#include <chrono>
#include <optional>
#include <string>

#include "update/core/feed/http.hpp"

namespace quorvale::update {

struct CurlOptions {
  std::string userAgent;              // e.g. "quorvale-updater/1.1.2"
  std::optional<std::string> caFile;  // tests only: trust this bundle instead of the system's
  // A transfer slower than lowSpeedBytes per second for lowSpeedTime is abandoned: a server
  // that stalls must not hold the update (and the player's consent) for ever.
  long lowSpeedBytes = 1024;
  std::chrono::seconds lowSpeedTime{60};
  std::chrono::seconds connectTimeout{30};
};

class CurlTransport : public HttpTransport {
 public:
  explicit CurlTransport(CurlOptions options);
  Result<HttpResponse> get(const HttpRequest& request) override;

 private:
  CurlOptions options_;
};

// The User-Agent the updater sends: names the update component and its version.
std::string updater_user_agent(std::string_view app_version);

}  // namespace quorvale::update
