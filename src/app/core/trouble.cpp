/*
 * Decides how the shell reacts when the web view fails. CrashRecovery counts crashes to grant
 * reloads and to fall back to safe drawing. classify_load_failure sorts load errors into kinds of
 * trouble, or none, and trouble_page_url builds the built-in page that reports them.
 * TroublePageTickets lets that page load only at the URL last issued, and only once.
 * FailedLoadWatch notices when the view leaves that page for a web address.
 */
#include "app/core/trouble.hpp"

#include <cstdint>
#include <random>
#include <utility>

#include "lib/language.hpp"
#include "lib/origin.hpp"
#include "lib/text.hpp"

namespace quorvale {

CrashRecovery::Decision CrashRecovery::on_crash(Clock::time_point now, Rendering current) {
  Decision d;
  // Only crashes within kCrashWindow of started_ count as early. Nothing here lowers the count, so
  // once it reaches kEarlyCrashesForSafe, every later crash asks for safe drawing unless drawing
  // is already safe.
  if (now - started_ <= kCrashWindow) ++early_crashes_;
  d.switch_to_safe = current != Rendering::Safe && early_crashes_ >= kEarlyCrashesForSafe;
  while (!reloads_.empty() && now - reloads_.front() >= kCrashWindow) reloads_.pop_front();
  if (static_cast<int>(reloads_.size()) < kMaxAutomaticReloads) {
    reloads_.push_back(now);
    d.reload = true;
  }
  return d;
}

namespace {

// The error domains and codes that WebKitGTK, GIO and libsoup report, by the names of their
// quarks: this library includes none of their headers.
constexpr std::string_view kWebKitNetwork = "WebKitNetworkError";
constexpr int kWebKitNetworkCancelled = 302;
constexpr std::string_view kWebKitPolicy = "WebKitPolicyError";
constexpr int kWebKitPolicyInterrupted = 102;  // ignored by the policy, or became a download
constexpr std::string_view kWebKitPlugin = "WebKitPluginError";
constexpr std::string_view kWebKitDownload = "WebKitDownloadError";
constexpr std::string_view kGioError = "g-io-error-quark";
constexpr int kGioCancelled = 19;
constexpr std::string_view kResolverError = "g-resolver-error-quark";
constexpr std::string_view kTlsError = "g-tls-error-quark";
constexpr int kTlsBadCertificate = 2;
constexpr int kTlsEof = 6;

bool url_byte_kept(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

// Order matters. The certificate flag wins over any domain. Cancellations, policy interruptions,
// and plugin and download errors are no trouble at all. A TLS error other than the two codes named
// here falls through to Other.
std::optional<Trouble> classify_load_failure(std::string_view domain, int code, bool certificate) {
  if (certificate) return Trouble::Certificate;
  if (domain == kWebKitNetwork && code == kWebKitNetworkCancelled) return std::nullopt;
  if (domain == kWebKitPolicy && code == kWebKitPolicyInterrupted) return std::nullopt;
  if (domain == kWebKitPlugin || domain == kWebKitDownload) return std::nullopt;
  if (domain == kGioError) return code == kGioCancelled ? std::nullopt : std::optional(Trouble::Offline);
  if (domain == kResolverError) return Trouble::Offline;
  if (domain == kTlsError) {
    if (code == kTlsBadCertificate) return Trouble::Certificate;
    if (code == kTlsEof) return Trouble::Offline;  // the connection dropped mid-handshake
  }
  return Trouble::Other;
}

std::string_view trouble_name(Trouble t) {
  switch (t) {
    case Trouble::Crashed:
      return "web process ended";
    case Trouble::Offline:
      return "no connection";
    case Trouble::Certificate:
      return "certificate not trusted";
    case Trouble::Other:
      break;
  }
  return "other error";
}

std::string trouble_page_url(std::string_view lang, Trouble t, std::string_view failed, bool same_again) {
  static constexpr std::string_view kKinds[] = {"crashed", "offline", "certificate", "other"};
  std::string url = builtin_page_url(kTroublePagePath) + "?lang=";
  url += language_code(interface_language(lang));
  url += "&kind=";
  // This indexes by the enum's value, so kKinds must list the kinds in Trouble's order.
  url += kKinds[static_cast<int>(t)];
  if (!failed.empty()) {
    url += same_again ? "&again=1" : "&again=0";
    url += "&url=";
    // Everything except unreserved bytes is escaped, so '?', '&' and '=' in the failed address
    // cannot add parameters of their own.
    append_percent_encoded(url, failed, [](unsigned char c) { return !url_byte_kept(c); });
  }
  return url;
}

std::string address_for_log(std::string_view url) {
  const UrlParts parts = url_parts(url);
  return std::string(parts.host) + std::string(parts.rest.substr(0, parts.rest.find_first_of("?#")));
}

TroublePageTickets::TroublePageTickets(Source token) : token_(std::move(token)) {}

std::string TroublePageTickets::issue(std::string_view url) {
  std::string issued(url);
  issued += issued.find('?') == std::string::npos ? "?ticket=" : "&ticket=";
  issued += token_();
  issued_ = issued;
  return issued;
}

bool TroublePageTickets::refuses(std::string_view url) const {
  return is_builtin_page(url, kTroublePagePath) && url != issued_;
}

// Other paths always pass. The trouble page passes only at the issued URL, and doing so uses the
// ticket up, so a second load of that URL is refused.
bool TroublePageTickets::admit(std::string_view path, std::string_view uri) {
  if (path != kTroublePagePath) return true;
  if (uri != issued_) return false;
  issued_.reset();
  return true;
}

std::string random_ticket() {
  std::random_device source;  // the processor's or the kernel's, never a seeded generator
  std::string out;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t word = source();
    for (int shift = 28; shift >= 0; shift -= 4) out += "0123456789abcdef"[(word >> shift) & 0xf];
  }
  return out;
}

// Returns true once per trip through the page: after the trouble page was requested and then
// shown, the next web address ends the trip.
bool FailedLoadWatch::back_on(std::string_view uri) {
  if (state_ == State::Requested && is_builtin_page(uri, kTroublePagePath)) {
    state_ = State::Shown;
  } else if (state_ == State::Shown && is_web_address(uri)) {
    state_ = State::None;
    return true;
  }
  return false;
}

}  // namespace quorvale
