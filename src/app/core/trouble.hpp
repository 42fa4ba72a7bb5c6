#pragma once
// The trouble page, the built-in page shown in place of the game when its web process ends (a
// crash or WebKit's memory limit) or a page of the window fails to load: when it is shown, what
// it says, whether the game reloads by itself, and who may load it. Decisions only, so that they
// are tested without a window.

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/rendering.hpp"

namespace quorvale {

// A reload by itself gets the player past a passing fault; a game whose web process keeps ending
// is left on the trouble page for the player instead of reloading without end, and web processes
// that end early in a run are taken as a sign that accelerated drawing fails on this machine.
inline constexpr std::chrono::seconds kCrashWindow{60};
inline constexpr int kMaxAutomaticReloads = 2;  // within kCrashWindow
inline constexpr int kEarlyCrashesForSafe = 2;  // within kCrashWindow of start-up
inline constexpr std::chrono::milliseconds kAutomaticReloadDelay{1500};

class CrashRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  explicit CrashRecovery(Clock::time_point started) : started_(started) {}

  struct Decision {
    bool reload = false;          // reload the game through the launcher by itself
    bool switch_to_safe = false;  // draw without acceleration from the next load on
    bool operator==(const Decision&) const = default;
  };
  // One ended web process. A process that keeps ending is left on the trouble page once the
  // automatic reloads within kCrashWindow are spent, until the player reloads.
  Decision on_crash(Clock::time_point now, Rendering current);

 private:
  Clock::time_point started_;
  std::deque<Clock::time_point> reloads_;
  int early_crashes_ = 0;
};

// Why the built-in trouble page is shown in place of a page: each has its own text.
enum class Trouble {
  Crashed,      // the web process ended under the page
  Offline,      // no connection, or the server does not answer
  Certificate,  // the server's certificate is not trusted (never bypassed)
  Other,        // any other failed load
};

// What a failed main-frame load is, from WebKit's error (its domain's name and code) and whether
// it was the certificate. None for what is no failure to show: a load cancelled by another
// navigation, one that the navigation policy ignored or that became a download.
std::optional<Trouble> classify_load_failure(std::string_view domain, int code, bool certificate);

// The log's words for a kind.
std::string_view trouble_name(Trouble t);

// The trouble page, its text in the interface language of `lang` (lib/language.hpp).
// For a failed load, `failed` is the address to probe and go back to; `same_again` says whether
// going back means loading that address again (an ordinary GET), or the start through the
// launcher.
std::string trouble_page_url(std::string_view lang, Trouble t, std::string_view failed = {},
                             bool same_again = false);

// The trouble page speaks in the shell's own words and has a way back, both chosen by its
// address; any page of the window may navigate to the launcher's origin, so the address alone
// cannot be trusted. Each trouble page that the shell loads therefore carries a ticket, a
// random token, and the page is served once, at exactly the address the shell issued: a page
// that asks for the trouble page with a text or a way back of its own gets nothing.
class TroublePageTickets {
 public:
  using Source = std::function<std::string()>;  // a fresh unguessable token on each call
  explicit TroublePageTickets(Source token);

  // The address to load in place of `url` (a trouble_page_url): the same with a new ticket,
  // which replaces any ticket issued before.
  std::string issue(std::string_view url);

  // For the navigation policy: true when `url` is the trouble page at any address but the one
  // issued and not yet used.
  bool refuses(std::string_view url) const;

  // For the scheme that serves the built-in pages: `path` is the file it is about to serve
  // (decoded), `uri` the address asked for. Every other file is served; the trouble page only at
  // the issued address, once.
  bool admit(std::string_view path, std::string_view uri);

 private:
  Source token_;
  std::optional<std::string> issued_;
};

// 128 bits from the system's random source, in hex.
std::string random_ticket();

// "host/path" of a web address, for the log: no user information, port, query or fragment.
std::string address_for_log(std::string_view url);

// A failed load's trouble page, from the failure until a web page loads in its place.
class FailedLoadWatch {
 public:
  // The trouble page was asked for in place of a failed load.
  void failed() { state_ = State::Requested; }
  // A load of `uri` started or finished. True once, for the first web page after the trouble
  // page has shown: the way back. The failed load itself ends with the old page's address,
  // before the trouble page starts, which is not a way back.
  bool back_on(std::string_view uri);

 private:
  enum class State { None, Requested, Shown } state_ = State::None;
};

}  // namespace quorvale
