#pragma once
// The launcher page's hand-over to the game. The launcher replaces itself with the start URL
// once its probe answers; where that URL is an outside one, the hand-over opens it in the
// browser, with no click of the player. Only a launcher page that the shell itself loaded (at
// start, on a reload, on the way back from the trouble page) may do so, once: any page may
// navigate the window to the launcher's address, and what the window shows at a given moment
// says nothing about which document started a navigation.

#include <string_view>

namespace quorvale::policy {

class LauncherHandOver {
 public:
  // The shell loads the launcher page: its hand-over is expected.
  void launcher_loading() { expected_ = true; }

  // Whether an outside opening of `url` is the expected hand-over to `start`, the configured
  // start URL; take() then spends it. Where the start URL loads in the window it is never an
  // outside opening, so the expectation that its load leaves behind gives nothing to anyone.
  bool offers(std::string_view url, std::string_view start) const;
  void take() { expected_ = false; }

 private:
  bool expected_ = false;
};

// Whether two web addresses name the same resource as far as the hand-over needs: scheme and
// host in any case, the same port text, and the same path, query and fragment (a missing path is
// "/"). `configured` comes from the configuration as written; `served` is WebKit's serialisation.
bool same_address(std::string_view served, std::string_view configured);

}  // namespace quorvale::policy
