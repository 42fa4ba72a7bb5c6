#pragma once
// GTK, GLib and WebKit call our code from C frames, which an exception must never cross (at best
// the process would end in std::terminate). The body of every such callback runs through
// at_c_boundary: an exception stops here, is reported on standard error, and the callback
// returns its fallback answer.

#include <utility>

namespace quorvale {

// Writes one line naming the callback and the exception being handled to standard error.
void report_callback_exception(const char* where) noexcept;

// For callbacks that return nothing.
template <class F>
void at_c_boundary(const char* where, F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (...) {
    report_callback_exception(where);
  }
}

// For callbacks with an answer; `fallback` is the answer after an exception.
template <class R, class F>
R at_c_boundary(const char* where, R fallback, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    report_callback_exception(where);
    return fallback;
  }
}

}  // namespace quorvale
