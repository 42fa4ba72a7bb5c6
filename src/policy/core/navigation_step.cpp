#include "policy/core/navigation_step.hpp"

#include <optional>

namespace quorvale::policy {

bool may_open_outside(const AppCfg& cfg, const Initiator& who, std::string_view url, Brakes& brakes) {
  const bool hand_over = brakes.hand_over.offers(url, cfg.start);
  // The press that WebKit's flag stands for, as the window counted it; a web process can raise
  // the flag, but not the count.
  const std::optional<PlayerActions::Id> action = who.by_player ? brakes.actions.current() : std::nullopt;
  const bool players = action && brakes.actions.unspent(*action, Use::BrowserTab);
  // An ad or any other outside frame would otherwise open a tab with every page that holds it.
  if (!hand_over && !players && who.frame != Frame::Top) return false;
  if (!gate_allows(brakes.gate, url)) return false;
  if (hand_over) {
    brakes.hand_over.take();
    return true;
  }
  if (players) return brakes.actions.spend(*action, Use::BrowserTab);
  return limit_allows(brakes.unprompted);
}

Step decide(const AppCfg& cfg, const ParsedUrl& url, Request request, const Initiator& who, Brakes& brakes,
            const ShellOnlyPage& shell_only) {
  switch (classify_url(cfg, url)) {
    case NavDecision::InWindow:
      // The game keeps one window: a new window's page replaces the current one.
      return request == Request::Navigation ? Step::Load : Step::LoadInMain;
    case NavDecision::Launcher:
      if (request != Request::Navigation || who.frame == Frame::Sub) return Step::Drop;
      return shell_only && shell_only(url.text) ? Step::Drop : Step::Load;
    case NavDecision::External:
      return may_open_outside(cfg, who, url.text, brakes) ? Step::OpenOutside : Step::Drop;
    case NavDecision::Refused:
      break;
  }
  return Step::Drop;
}

bool refuse_response(const AppCfg& cfg, const ParsedUrl& url, Frame frame) {
  return frame == Frame::Sub && classify_url(cfg, url) == NavDecision::Launcher;
}

}  // namespace quorvale::policy
