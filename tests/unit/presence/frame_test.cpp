/*
 * Tests frame encoding and sending for the IPC socket. A frame is a 4-byte little-endian opcode,
 * then the 4-byte little-endian payload length in bytes, then the compact JSON. `send_frame` is
 * exercised over a Unix socketpair: once normally, once with forced partial writes, and once each
 * against a closed peer and a bad descriptor. Results are read back with `read_to_eof` or
 * `split_frames` and compared with `encode_frame`.
 */
#include "presence/frame.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "frames_reader.hpp"

namespace quorvale::presence {
namespace {

using testing::read_to_eof;
using testing::split_frames;

// Renders the first n bytes as uppercase hex pairs separated by spaces, so header mismatches print
// readably.
std::string hex_prefix(const std::string& s, std::size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < n && i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (i) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Owns both ends of a socketpair. `close_end` sets the end to -1 so the destructor does not close
// it again.
struct SocketPair {
  int fds[2] = {-1, -1};
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
  ~SocketPair() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  void close_end(int i) {
    ::close(fds[i]);
    fds[i] = -1;
  }
};

TEST(EncodeFrameTest, HeaderIsLittleEndianOpcodeAndByteLength) {
  // {"a":"…"} around 292 characters is a 300-byte payload.
  nlohmann::json j = {{"a", std::string(292, 'x')}};
  std::string f = encode_frame(Opcode::Frame, j);
  // A 300-byte payload is 0x12C, stored low byte first as 2C 01 00 00. The whole frame is 8 + 300
  // bytes.
  EXPECT_EQ(hex_prefix(f, 8), "01 00 00 00 2C 01 00 00");
  EXPECT_EQ(f.size(), 308u);

  // Handshake opcode 0 with payload "{}" has length 2, followed by the bytes 7B 7D.
  EXPECT_EQ(hex_prefix(encode_frame(Opcode::Handshake, nlohmann::json::object()), 10),
            "00 00 00 00 02 00 00 00 7B 7D");
}

TEST(EncodeFrameTest, LengthCountsBytesOfThaiText) {
  const std::string thai = "กำลังล่าบอส";  // 11 characters, 33 bytes
  std::string f = encode_frame(Opcode::Frame, nlohmann::json{{"d", thai}});
  std::string payload = f.substr(8);
  EXPECT_EQ(payload, "{\"d\":\"" + thai + "\"}");
  EXPECT_EQ(testing::le32(f, 4), payload.size());
  // `{"d":""}` is 8 bytes, and the 33 bytes of Thai text sit inside it.
  EXPECT_EQ(payload.size(), 8u + 33u);
}

TEST(EncodeFrameTest, InvalidUtf8DoesNotThrow) {
  std::string f;
  EXPECT_NO_THROW(f = encode_frame(Opcode::Frame, nlohmann::json{{"d", std::string("a\xff"
                                                                                   "b")}}));
  // The invalid byte 0xFF is replaced by U+FFFD (EF BF BD) rather than throwing.
  EXPECT_EQ(f.substr(8),
            "{\"d\":\"a\xEF\xBF\xBD"
            "b\"}");
}

TEST(SendFrameTest, WritesOneCompleteFrame) {
  SocketPair sp;
  nlohmann::json j = {{"cmd", "SET_ACTIVITY"}, {"nonce", "1"}};
  // A false error_code means success.
  ASSERT_FALSE(send_frame(sp.fds[0], Opcode::Frame, j));
  // Closing the writing end lets `read_to_eof` see end of file instead of blocking.
  sp.close_end(0);
  std::string bytes = read_to_eof(sp.fds[1]);
  EXPECT_EQ(bytes, encode_frame(Opcode::Frame, j));
}

TEST(SendFrameTest, ContinuesAfterPartialWrites) {
  SocketPair sp;
  int small = 4096;
  // A small send buffer plus a 2 MiB payload forces `write` to accept only part of the data each
  // time. The reader thread must drain concurrently, or `send_frame` would block for ever.
  ASSERT_EQ(::setsockopt(sp.fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  nlohmann::json j = {{"details", std::string(2 * 1024 * 1024, 'q')}};
  std::string received;
  std::thread reader([&] {
    char buf[1000];
    for (;;) {
      ssize_t n = ::read(sp.fds[1], buf, sizeof buf);
      if (n <= 0) break;
      received.append(buf, static_cast<std::size_t>(n));
    }
  });
  std::error_code ec = send_frame(sp.fds[0], Opcode::Frame, j);
  sp.close_end(0);
  reader.join();
  EXPECT_FALSE(ec) << ec.message();
  auto frames = split_frames(received);
  ASSERT_EQ(frames.size(), 1u);
  // `split_frames` leaves any incomplete tail in `received`, so an empty string means there were
  // no stray or missing bytes.
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(frames[0].json(), j);
}

// A closed peer must come back as an error value: a broken-pipe signal would end the process.
TEST(SendFrameTest, ClosedPeerIsAnErrorNotASignal) {
  SocketPair sp;
  // With the reading end already closed, the write fails with EPIPE.
  sp.close_end(1);
  std::error_code ec = send_frame(sp.fds[0], Opcode::Frame, nlohmann::json::object());
  EXPECT_EQ(ec, std::error_code(EPIPE, std::system_category()));
}

TEST(SendFrameTest, BadDescriptorIsAnError) {
  // A true error_code means failure.
  EXPECT_TRUE(send_frame(-1, Opcode::Frame, nlohmann::json::object()));
}

}  // namespace
}  // namespace quorvale::presence
