// A page-bridge call as the native side receives it: the command name, the calling page's
// address and the argument text, all chosen by the page. Line 1: command, line 2: page URL,
// line 3: window label, rest: the arguments' JSON. Every command's decoder is tried as well.
#include <nlohmann/json.hpp>

#include "bridge/core/call.hpp"
#include "bridge/core/commands.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvale;
  static const std::string_view patterns[] = {"https://game.localhost/*", "https://www.game.localhost/*"};
  static const bridge::AccessRules rules(patterns);
  auto f = fuzz::fields(fuzz::text(data, size), 4);
  if (f.size() < 4) return 0;
  // The native side reads the argument text the same way: anything unparsable counts as {}.
  nlohmann::json args = nlohmann::json::parse(f[3], nullptr, false);
  if (args.is_discarded()) args = nlohmann::json::object();
  (void)bridge::accept_call(rules, f[0], f[2], f[1], args);
  for (bridge::Command c :
       {bridge::Command::desk_boot, bridge::Command::desk_lang, bridge::Command::desk_menu,
        bridge::Command::desk_full, bridge::Command::desk_full_off, bridge::Command::desk_reload,
        bridge::Command::desk_probe, bridge::Command::desk_presence}) {
    (void)bridge::decode_args(c, args);
  }
  return 0;
}
