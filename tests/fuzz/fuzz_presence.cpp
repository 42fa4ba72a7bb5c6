// The presence settings document, and the frames built from what a game page asks to show.
// Line 1: settings JSON, rest: the desk_presence arguments' JSON.
#include <nlohmann/json.hpp>

#include "bridge/core/commands.hpp"
#include "fuzz_input.hpp"
#include "presence/activity.hpp"
#include "presence/frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvale;
  auto f = fuzz::fields(fuzz::text(data, size), 2);
  const presence::FileCfg cfg = presence::parse_file_cfg(f[0]);
  (void)presence::encode_frame(presence::Opcode::Handshake, presence::build_handshake(cfg));
  if (f.size() < 2) return 0;
  nlohmann::json args = nlohmann::json::parse(f[1], nullptr, false);
  if (args.is_discarded()) return 0;
  auto decoded = bridge::decode_presence_args(args);
  if (!decoded) return 0;
  const auto& a = *decoded;
  presence::PresenceActivity activity =
      presence::activity_from_request(a.on, a.details, a.state, a.start, a.largeImage, cfg);
  const std::string frame = presence::encode_frame(
      presence::Opcode::Frame,
      presence::build_set_activity(&activity, std::chrono::system_clock::time_point{}, 4242));
  fuzz::require(frame.size() >= 8);
  return 0;
}
