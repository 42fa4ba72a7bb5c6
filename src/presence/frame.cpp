/*
 * Serialises a JSON payload into one buffer, an eight-byte header followed by the compact body,
 * and writes it to the socket in a single write_all call. send_frame turns allocation, size and
 * write failures into error codes instead of exceptions.
 */
#include "presence/frame.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <limits>

#include "lib/file_descriptor.hpp"

namespace quorvale::presence {
namespace {

void put_le32(std::string& out, std::uint32_t v) {
  // Least significant byte first, so 0x01020304 becomes the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string encode_frame(Opcode op, const nlohmann::json& payload) {
  // An indent of -1 gives the compact form with no newlines.
  std::string body = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string frame;
  frame.reserve(body.size() + 8);
  put_le32(frame, static_cast<std::uint32_t>(op));
  put_le32(frame, static_cast<std::uint32_t>(body.size()));
  frame += body;
  return frame;
}

std::error_code send_frame(int fd, Opcode op, const nlohmann::json& payload) {
  std::string frame;
  try {
    frame = encode_frame(op, payload);
  } catch (const std::bad_alloc&) {
    return std::make_error_code(std::errc::not_enough_memory);
  }
  // The header's length was cast to 32 bits, so a larger body is refused here rather than sent
  // under a wrong length.
  if (frame.size() - 8 > std::numeric_limits<std::uint32_t>::max()) {
    return std::make_error_code(std::errc::message_size);
  }
  // A nonzero result is taken as an errno value.
  if (int err = write_all(fd, frame.data(), frame.size(), FdKind::socket))
    return {err, std::system_category()};
  return {};
}

}  // namespace quorvale::presence
