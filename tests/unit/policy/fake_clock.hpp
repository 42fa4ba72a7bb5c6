#pragma once
// A steady clock that moves only when the test says so.

#include <chrono>
#include <memory>

#include "policy/core/open_gate.hpp"

namespace quorvale::policy::testing {

struct FakeClock {
  std::shared_ptr<ExternalOpenGate::TimePoint> now =
      std::make_shared<ExternalOpenGate::TimePoint>(std::chrono::hours(1));

  ExternalOpenGate::Clock clock() const {
    return [now = now] { return *now; };
  }
  void set_ms(long ms) {
    *now = ExternalOpenGate::TimePoint(std::chrono::hours(1) + std::chrono::milliseconds(ms));
  }
};

}  // namespace quorvale::policy::testing
