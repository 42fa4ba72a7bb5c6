#include "update/http_curl.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <mutex>

#include "lib/text.hpp"
#include "update/core/libraries.hpp"

namespace quorvale::update {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_lib().global_init(CURL_GLOBAL_DEFAULT); });
}

struct Received {
  const HttpRequest& request;
  HttpResponse response;
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> announced;  // Content-Length of the last response
  std::optional<std::string> failure;      // why we ended the transfer ourselves
};

// libcurl's callbacks are C: nothing may be thrown through them. Every failure inside is kept
// in `failure` and ends the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) noexcept {
  auto* r = static_cast<Received*>(user);
  const std::size_t len = size * n;
  try {
    if (len > r->request.maxBodyBytes - std::min(r->bytes, r->request.maxBodyBytes)) {
      r->failure = body_too_large_text(r->request.maxBodyBytes);
      return CURL_WRITEFUNC_ERROR;
    }
    const std::string_view chunk(data, len);
    if (r->request.onBody) {
      if (!r->request.onBody(chunk)) {
        r->failure = "the response body could not be stored";
        return CURL_WRITEFUNC_ERROR;
      }
    } else {
      r->response.body.append(chunk);
    }
    r->bytes += len;
    if (r->request.onProgress) r->request.onProgress(r->bytes, r->announced);
    return len;
  } catch (const std::exception& e) {
    r->failure = std::string("reading the response body failed: ") + e.what();
  } catch (...) {
    r->failure = "reading the response body failed";
  }
  return CURL_WRITEFUNC_ERROR;
}

std::optional<std::uint64_t> parse_length(std::string_view v) {
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return std::nullopt;
  return n;
}

// Collects the headers of the last response only: a redirect or "100 Continue" starts over.
std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) noexcept {
  auto* r = static_cast<Received*>(user);
  try {
    std::string_view line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
      r->response.headers.clear();
      r->response.reason.clear();
      r->announced.reset();
      // "HTTP/1.1 404 Not Found": the reason is what follows the code.
      auto sp1 = line.find(' ');
      auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
      if (sp2 != std::string_view::npos) r->response.reason = std::string(line.substr(sp2 + 1));
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      std::string name(line.substr(0, colon));
      if (ascii_iequal(name, "content-length")) r->announced = parse_length(value);
      r->response.headers.emplace_back(std::move(name), std::string(value));
    }
    return size * n;
  } catch (...) {
    r->failure = "reading the response headers failed";
    return 0;  // anything but size * n ends the transfer
  }
}

struct EasyCloser {
  void operator()(CURL* c) const { curl_lib().easy_cleanup(c); }
};
struct ListCloser {
  void operator()(curl_slist* l) const { curl_lib().slist_free_all(l); }
};

// Sets options and remembers the first one this libcurl refuses. An option it does not know
// (an older libcurl at run time) must stop the request: https-only redirects and certificate
// checks are what the signature's trust in the feed's URLs rests on.
class Options {
 public:
  explicit Options(CURL* c) : c_(c) {}
  template <class T>
  void set(CURLoption option, const char* name, T value) {
    if (failed_) return;
    if (CURLcode rc = curl_lib().easy_setopt(c_, option, value); rc != CURLE_OK) {
      failed_ = "this system's libcurl refuses the option " + std::string(name) + " (" +
                curl_lib().easy_strerror(rc) + "), so the update cannot be fetched safely";
    }
  }
  const std::optional<std::string>& failed() const { return failed_; }

 private:
  CURL* c_;
  std::optional<std::string> failed_;
};

#define QV_SET(opts, option, value) (opts).set(option, #option, value)

}  // namespace

std::string updater_user_agent(std::string_view app_version) {
  return "quorvale-updater/" + std::string(app_version);
}

CurlTransport::CurlTransport(CurlOptions options) : options_(std::move(options)) {}

Result<HttpResponse> CurlTransport::get(const HttpRequest& request) {
  // libcurl is loaded here, on the update task's first request, not at start-up.
  try {
    global_init();
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
  std::unique_ptr<CURL, EasyCloser> curl(curl_lib().easy_init());
  if (!curl) return Error{"cannot create an HTTP request"};
  std::unique_ptr<curl_slist, ListCloser> headers;
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    curl_slist* next = curl_lib().slist_append(headers.get(), line.c_str());
    if (!next) return Error{"out of memory"};
    headers.release();
    headers.reset(next);
  }
  Received received{request};
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  Options o(c);
  QV_SET(o, CURLOPT_URL, request.url.c_str());
  QV_SET(o, CURLOPT_HTTPGET, 1L);
  QV_SET(o, CURLOPT_HTTPHEADER, headers.get());
  QV_SET(o, CURLOPT_USERAGENT, options_.userAgent.c_str());
  QV_SET(o, CURLOPT_ERRORBUFFER, errbuf);
  QV_SET(o, CURLOPT_NOSIGNAL, 1L);  // runs on a worker thread
  QV_SET(o, CURLOPT_FOLLOWLOCATION, 1L);
  QV_SET(o, CURLOPT_MAXREDIRS, 10L);
  // The endpoints are https; a redirect must not quietly step down to plain HTTP.
  QV_SET(o, CURLOPT_PROTOCOLS_STR, "https");
  QV_SET(o, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  QV_SET(o, CURLOPT_SSL_VERIFYPEER, 1L);
  QV_SET(o, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options_.caFile) QV_SET(o, CURLOPT_CAINFO, options_.caFile->c_str());
  // No CURLOPT_ACCEPT_ENCODING: no Accept-Encoding is sent and nothing is decoded, so the bytes
  // are exactly those that were signed, and a small compressed body cannot unfold into a huge one.
  QV_SET(o, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
  QV_SET(o, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count() * 1000));
  QV_SET(o, CURLOPT_LOW_SPEED_LIMIT, options_.lowSpeedBytes);
  QV_SET(o, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.lowSpeedTime.count()));
  QV_SET(o, CURLOPT_WRITEFUNCTION, &on_body);
  QV_SET(o, CURLOPT_WRITEDATA, &received);
  QV_SET(o, CURLOPT_HEADERFUNCTION, &on_header);
  QV_SET(o, CURLOPT_HEADERDATA, &received);
  if (request.timeout) QV_SET(o, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  if (o.failed()) return Error{*o.failed()};

  CURLcode rc = curl_lib().easy_perform(c);
  if (rc != CURLE_OK) {
    std::string detail = received.failure                ? *received.failure
                         : rc == CURLE_FILESIZE_EXCEEDED ? body_too_large_text(request.maxBodyBytes)
                         : errbuf[0]                     ? std::string(errbuf)
                                                         : std::string(curl_lib().easy_strerror(rc));
    return Error{"error sending request for url (" + request.url + "): " + detail};
  }
  long status = 0;
  curl_lib().easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  received.response.status = static_cast<int>(status);
  return std::move(received.response);
}

}  // namespace quorvale::update
