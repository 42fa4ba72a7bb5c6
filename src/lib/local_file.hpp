#pragma once
// Reading a small local file that the program depends on at start-up. The file is the player's
// (or anyone's who can write there): a FIFO would block the read for ever, a device could be
// endless, so only a regular file of bounded size is read.

#include <cstddef>
#include <filesystem>
#include <string>

#include "lib/result.hpp"

namespace quorvale {

// The whole content of a regular file of at most `max_bytes`. A FIFO, socket, device or
// directory, a larger file and any read error are errors; the open never blocks.
Result<std::string> read_small_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace quorvale
