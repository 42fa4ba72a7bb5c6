#pragma once
// Test side of the Discord IPC socket: splits the bytes that the worker wrote into frames.

#include <unistd.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quorvale::presence::testing {

struct WireFrame {
  std::uint32_t opcode = 0;
  std::string payload;  // the raw bytes, exactly as written
  nlohmann::json json() const { return nlohmann::json::parse(payload); }
};

inline std::uint32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Splits complete frames off the front of `bytes`; an incomplete tail stays in `bytes`.
inline std::vector<WireFrame> split_frames(std::string& bytes) {
  std::vector<WireFrame> out;
  std::size_t at = 0;
  while (bytes.size() - at >= 8) {
    std::uint32_t len = le32(bytes, at + 4);
    if (bytes.size() - at - 8 < len) break;
    out.push_back({le32(bytes, at), bytes.substr(at + 8, len)});
    at += 8 + len;
  }
  bytes.erase(0, at);
  return out;
}

// Reads until end of file; the writer must have closed its end.
inline std::string read_to_eof(int fd) {
  std::string all;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    all.append(buf, static_cast<std::size_t>(n));
  }
  return all;
}

}  // namespace quorvale::presence::testing
