/*
 * Helpers shared by the update tests: locating fixture files, reading and writing whole files as
 * binary, base64 encoding, signing a package by running the real minisign tool, counting directory
 * entries and loading a public key. Signing writes the package and its signature as "pkg" and
 * "pkg.sig" in the caller's TempDir, so two calls with the same directory overwrite each other's
 * files.
 */
#pragma once
// Signs files with the real minisign tool and the test key pair in tests/fixtures/update
// (test.key/test.pub; other.key/other.pub for a stranger's key).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.hpp"
#include "update/core/install/process.hpp"

namespace quorvale::update::testing {

inline std::string fixture(const std::string& name) {
  return std::string(QV_FIXTURES_DIR) + "/update/" + name;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string base64(const std::string& in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Each full group of three bytes becomes 24 bits and then four characters, read six bits at a
  // time from shifts 18, 12, 6 and 0.
  for (; i + 2 < in.size(); i += 3) {
    std::uint32_t n = (std::uint8_t(in[i]) << 16) | (std::uint8_t(in[i + 1]) << 8) | std::uint8_t(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(n >> s) & 63];
  }
  // One leftover byte yields two characters plus "==", and two leftover bytes yield three plus
  // "=". Input of length zero yields an empty string.
  if (i + 1 == in.size()) {
    std::uint32_t n = std::uint8_t(in[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    std::uint32_t n = (std::uint8_t(in[i]) << 16) | (std::uint8_t(in[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

using test_support::TempDir;

// The .sig text minisign writes for `package` (prehashed unless `legacy`).
inline std::string minisign_sign(const TempDir& dir, const std::string& package, const std::string& trusted,
                                 bool legacy = false, const std::string& key = "test.key") {
  write_file(dir / "pkg", package);
  std::vector<std::string> argv = {"minisign", "-S",        "-s", fixture(key),
                                   "-m",       dir / "pkg", "-x", dir / "pkg.sig"};
  if (legacy) argv.push_back("-l");
  // An empty `trusted` passes no -t, leaving minisign's own trusted comment.
  if (!trusted.empty()) argv.insert(argv.end(), {"-t", trusted});
  PosixProcessRunner runner;
  ProcessOutcome out = runner.run(ProcessRequest{argv, std::string(), true});
  EXPECT_TRUE(out.success()) << "minisign failed";
  return read_file(dir / "pkg.sig");
}

// How many names a directory holds.
inline std::size_t entries_in(const std::string& dir) {
  PosixProcessRunner runner;
  auto out = runner.run(ProcessRequest{{"ls", "-A", dir}, std::nullopt, true});
  // Counts newlines in the output of ls -A, which leaves out "." and "..". If ls fails, the output
  // is empty and the count is 0.
  return static_cast<std::size_t>(std::count(out.stdoutText.begin(), out.stdoutText.end(), '\n'));
}

inline std::string test_pubkey(const std::string& name = "test.pub") {
  // Encodes the bytes of the whole .pub file, not just one line of it.
  return base64(read_file(fixture(name)));
}

}  // namespace quorvale::update::testing
