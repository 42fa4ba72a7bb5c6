#pragma once
// The activity record, the presence settings and the SET_ACTIVITY command built from them.

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quorvale::presence {

struct PresenceActivity {
  std::string details;
  std::string state;
  std::string largeImage;
  std::uint64_t start = 0;  // 0: no start time
  bool on = false;

  bool operator==(const PresenceActivity&) const = default;
};

struct FileCfg {
  std::string applicationId;
  std::string largeImage;

  bool operator==(const FileCfg&) const = default;
};

// Reads the presence document. It is compiled in, so a broken one is a build mistake that
// must not cost the player anything: any fault gives the built-in values, never an error.
FileCfg parse_file_cfg(std::string_view text);

// Completes the already type-checked arguments of the game's presence command with defaults.
PresenceActivity activity_from_request(std::optional<bool> on, std::optional<std::string> details,
                                       std::optional<std::string> state, std::optional<std::uint64_t> start,
                                       std::optional<std::string> largeImage, const FileCfg& cfg);

// Whole milliseconds since the Unix epoch in decimal; "0" before the epoch.
std::string nonce_text(std::chrono::system_clock::time_point now);

// The SET_ACTIVITY command; no activity clears what the client shows. nlohmann's default
// object is a sorted map, which gives the ascending member order the client is sent.
nlohmann::json build_set_activity(const PresenceActivity* activity, std::chrono::system_clock::time_point now,
                                  std::uint32_t pid);
// The same with the wall clock and this process's id.
nlohmann::json build_set_activity(const PresenceActivity* activity);

// The first frame's payload on every connection.
nlohmann::json build_handshake(const FileCfg& cfg);

}  // namespace quorvale::presence
