#include "policy/core/open_gate.hpp"

#include <utility>

#include "policy/core/constants.hpp"

namespace quorvale::policy {

ExternalOpenGate::ExternalOpenGate(Clock clock) : clock_(std::move(clock)) {}

bool gate_allows(ExternalOpenGate& gate, std::string_view url) {
  const auto now = gate.clock_();
  // A clock reading earlier than the recorded one cannot prove a repeat, so it lets the URL through.
  const bool repeat = gate.last_url_ && *gate.last_url_ == url && now >= gate.last_time_ &&
                      now - gate.last_time_ < kExternalOpenWindow;
  if (repeat) return false;
  gate.last_url_.emplace(url);
  gate.last_time_ = now;
  return true;
}

UnpromptedOpenLimit::UnpromptedOpenLimit(Clock clock) : clock_(std::move(clock)) {}

bool limit_allows(UnpromptedOpenLimit& limit) {
  const auto now = limit.clock_();
  // As for the gate: a clock that went back proves nothing, so it does not hold the opening back.
  const bool spent =
      limit.last_time_ && now >= *limit.last_time_ && now - *limit.last_time_ < kUnpromptedOpenWindow;
  if (spent) return false;
  limit.last_time_ = now;
  return true;
}

}  // namespace quorvale::policy
