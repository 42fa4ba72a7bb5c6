#pragma once
// A value that one thread alone may touch: the thread that made it. It needs no lock; instead
// every access checks (where assertions are on: debug and sanitizer builds) that it comes from
// that thread, so a read from elsewhere is caught instead of racing.

#include <cassert>
#include <thread>
#include <utility>

namespace quorvale {

template <class T>
class ThreadBound {
 public:
  ThreadBound() = default;
  explicit ThreadBound(T v) : value_(std::move(v)) {}
  ThreadBound(const ThreadBound&) = delete;
  ThreadBound& operator=(const ThreadBound&) = delete;

  T& operator*() { return checked(); }
  const T& operator*() const { return checked(); }
  T* operator->() { return &checked(); }
  const T* operator->() const { return &checked(); }

  T copy() const { return checked(); }
  void set(T v) { checked() = std::move(v); }

 private:
  T& checked() {
    assert(std::this_thread::get_id() == owner_ && "touched from a thread that does not own it");
    return value_;
  }
  const T& checked() const {
    assert(std::this_thread::get_id() == owner_ && "touched from a thread that does not own it");
    return value_;
  }

  std::thread::id owner_ = std::this_thread::get_id();
  T value_{};
};

}  // namespace quorvale
