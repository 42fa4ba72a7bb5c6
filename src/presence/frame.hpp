#pragma once
// The Discord IPC wire frame: opcode and payload length as 32-bit little-endian numbers,
// then the payload, one compact JSON object in UTF-8.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

namespace quorvale::presence {

enum class Opcode : std::uint32_t { Handshake = 0, Frame = 1 };

// Header and payload in one buffer. Invalid UTF-8 in a string is written as U+FFFD rather
// than thrown, so no text from a page can bring the worker thread down.
std::string encode_frame(Opcode op, const nlohmann::json& payload);

// Writes the whole frame to a connected stream socket: partial writes continue, interrupted
// writes are retried, a write that takes nothing is an error, and a peer that has gone away
// yields EPIPE instead of a signal. Returns the system error, or an empty code on success.
std::error_code send_frame(int fd, Opcode op, const nlohmann::json& payload);

}  // namespace quorvale::presence
