#pragma once
// A stand-in for the Discord desktop client: a Unix-socket server that accepts connections
// and records every frame it receives. It never answers, like the worker never reads.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frames_reader.hpp"

namespace quorvale::presence::testing {

// Bounds every wait of a test so that a fault ends in a failure instead of a hang.
inline constexpr std::chrono::seconds kGuard{30};

class FakeDiscord {
 public:
  struct Connection {
    std::vector<WireFrame> frames;
    bool closed_by_peer = false;
  };

  explicit FakeDiscord(std::string path) : path_(std::move(path)) {}
  ~FakeDiscord() { stop(); }

  // Binds and listens; returns false if the socket cannot be made.
  bool start() {
    stop();
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path_.size() >= sizeof(addr.sun_path)) return false;
    std::memcpy(addr.sun_path, path_.data(), path_.size());
    ::unlink(path_.c_str());
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    if (::listen(listener_, 8) != 0) return false;
    if (::pipe2(wake_, O_CLOEXEC) != 0) return false;
    running_ = true;
    thread_ = std::thread([this] { serve(); });
    return true;
  }

  // Closes the listener and every connection and removes the socket file: the client quit.
  void stop() {
    if (!running_) return;
    char x = 0;
    // Without the wake-up the join below would wait for ever.
    if (::write(wake_[1], &x, 1) != 1) std::abort();
    thread_.join();
    running_ = false;
    for (int fd : {listener_, wake_[0], wake_[1]}) ::close(fd);
    listener_ = wake_[0] = wake_[1] = -1;
    ::unlink(path_.c_str());
  }

  // Waits until `pred` holds for the connections so far; false if the guard ran out.
  bool wait_until(const std::function<bool(const std::vector<Connection>&)>& pred) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, kGuard, [&] { return pred(connections_); });
  }
  bool wait_frames(std::size_t conn, std::size_t n) {
    return wait_until([&](const auto& c) { return c.size() > conn && c[conn].frames.size() >= n; });
  }
  bool wait_peer_closed(std::size_t conn) {
    return wait_until([&](const auto& c) { return c.size() > conn && c[conn].closed_by_peer; });
  }

  std::vector<Connection> connections() {
    std::lock_guard lock(mutex_);
    return connections_;
  }

 private:
  void serve() {
    std::vector<int> fds;
    std::vector<std::size_t> index;
    std::vector<std::string> pending;
    for (;;) {
      std::vector<pollfd> p{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      for (int fd : fds) p.push_back({fd, POLLIN, 0});
      if (::poll(p.data(), p.size(), -1) < 0) continue;
      if (p[0].revents) break;
      if (p[1].revents & POLLIN) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          std::lock_guard lock(mutex_);
          fds.push_back(fd);
          index.push_back(connections_.size());
          pending.emplace_back();
          connections_.emplace_back();
          cv_.notify_all();
        }
      }
      for (std::size_t i = 0; i + 2 < p.size(); ++i) {
        if (fds[i] < 0 || !(p[i + 2].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        ssize_t n = ::read(fds[i], buf, sizeof buf);
        std::lock_guard lock(mutex_);
        Connection& c = connections_[index[i]];
        if (n <= 0) {
          c.closed_by_peer = true;
          ::close(fds[i]);
          fds[i] = -1;
        } else {
          pending[i].append(buf, static_cast<std::size_t>(n));
          for (auto& f : split_frames(pending[i])) c.frames.push_back(std::move(f));
        }
        cv_.notify_all();
      }
      for (std::size_t i = fds.size(); i-- > 0;) {
        if (fds[i] >= 0) continue;
        fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
        index.erase(index.begin() + static_cast<std::ptrdiff_t>(i));
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    for (int fd : fds) ::close(fd);
  }

  std::string path_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  bool running_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Connection> connections_;
};

}  // namespace quorvale::presence::testing
