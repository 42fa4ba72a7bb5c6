#pragma once
// The program's small local files: read at start-up, replaced whole. A file to read is the
// player's (or anyone's who can write there): a FIFO would block the read for ever, a device
// could be endless, so only a regular file of bounded size is read.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace quorvale {

// The whole content of a regular file of at most `max_bytes`. A FIFO, socket, device or
// directory, a larger file and any read error are errors; the open never blocks.
Result<std::string> read_small_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// Replaces the file's content so that a crash or a full disk mid-write never leaves it
// truncated: a temporary file beside it is written, flushed and renamed over it. Only where
// the folder refuses the temporary file is the file rewritten in place.
Status replace_file_contents(const std::filesystem::path& path, std::string_view content);

}  // namespace quorvale
