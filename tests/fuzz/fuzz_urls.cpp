// Every classifier of addresses: the origin classifier behind the navigation policy, the access
// rules and the title check; the navigation policy itself; the access rules' page reading; the
// update code's URL and date readers.
#include "bridge/core/access_rules.hpp"
#include "fuzz_input.hpp"
#include "lib/config.hpp"
#include "lib/origin.hpp"
#include "lib/text.hpp"
#include "policy/core/nav_policy.hpp"
#include "update/core/feed/date.hpp"
#include "update/core/feed/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvale;
  static const AppCfg cfg = [] {
    AppCfg c;
    c.hosts = {"game.localhost", "www.game.localhost"};
    c.authInWindow = {"auth.localhost"};
    return c;
  }();
  const std::string_view in = fuzz::text(data, size);
  const Origin o = classify_origin(in);
  // The launcher is one origin; nothing else may pass for it. Scheme and host are kept as
  // written and compare without regard to ASCII case, as URLs do.
  if (o.launcher)
    fuzz::require(ascii_lower(o.scheme) == "quorvale" && ascii_lower(o.host) == "localhost" &&
                  o.port.empty());
  (void)policy::classify_url(cfg, policy::split_url(in));
  (void)bridge::classify_page(in);
  (void)update::parse_url(in);
  (void)update::parse_rfc3339(in);
  return 0;
}
