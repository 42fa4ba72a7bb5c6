#include "policy/core/hooks.hpp"

namespace quorvale::policy {

bool may_open_outside(const Initiator& who, std::string_view url, ExternalOpenGate& gate,
                      UnpromptedOpenLimit& limit) {
  // The launcher hands over to an outside start URL by itself, after its probe: that is ours.
  const bool prompted = who.by_player || who.from_launcher;
  // An ad or any other outside frame would otherwise open a tab with every page that holds it.
  if (!prompted && who.frame != Frame::Top) return false;
  if (!gate_allows(gate, url)) return false;
  return prompted || limit_allows(limit);
}

Step decide(const AppCfg& cfg, const ParsedUrl& url, Request request, const Initiator& who,
            ExternalOpenGate& gate, UnpromptedOpenLimit& limit) {
  switch (classify_url(cfg, url)) {
    case NavDecision::InWindow:
      // The game keeps one window: a new window's page replaces the current one.
      return request == Request::Navigation ? Step::Load : Step::LoadInMain;
    case NavDecision::Launcher:
      return request == Request::Navigation && who.frame != Frame::Sub ? Step::Load : Step::Drop;
    case NavDecision::External:
      return may_open_outside(who, url.text, gate, limit) ? Step::OpenOutside : Step::Drop;
    case NavDecision::Refused:
      break;
  }
  return Step::Drop;
}

bool refuse_response(const AppCfg& cfg, const ParsedUrl& url, Frame frame) {
  return frame == Frame::Sub && classify_url(cfg, url) == NavDecision::Launcher;
}

}  // namespace quorvale::policy
