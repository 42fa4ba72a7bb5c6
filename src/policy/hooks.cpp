#include "policy/hooks.hpp"

namespace quorvale::policy {

NavigationVerdict navigation_verdict(NavDecision decision, Frame frame) {
  switch (decision) {
    case NavDecision::InWindow:
      return NavigationVerdict::Use;
    case NavDecision::Launcher:
      return frame == Frame::Sub ? NavigationVerdict::Ignore : NavigationVerdict::Use;
    case NavDecision::External:
      return NavigationVerdict::IgnoreAndOpen;
    case NavDecision::Refused:
      break;
  }
  return NavigationVerdict::Ignore;
}

NewWindowVerdict new_window_verdict(NavDecision decision) {
  switch (decision) {
    case NavDecision::InWindow:
      // The game keeps one window: its page replaces the current one, and the navigation hook
      // screens that load like any other.
      return NewWindowVerdict::NavigateMain;
    case NavDecision::External:
      return NewWindowVerdict::Open;
    case NavDecision::Launcher:
    case NavDecision::Refused:
      break;
  }
  return NewWindowVerdict::Nothing;
}

bool may_open_outside(const Initiator& who, std::string_view url, ExternalOpenGate& gate,
                      UnpromptedOpenLimit& limit) {
  // The launcher hands over to an outside start URL by itself, after its probe: that is ours.
  const bool prompted = who.by_player || who.from_launcher;
  // An ad or any other outside frame would otherwise open a tab with every page that holds it.
  if (!prompted && who.frame != Frame::Top) return false;
  if (!gate_allows(gate, url)) return false;
  return prompted || limit_allows(limit);
}

NavigationStep navigation_step(const AppCfg& cfg, const ParsedUrl& url, const Initiator& who,
                               ExternalOpenGate& gate, UnpromptedOpenLimit& limit) {
  switch (navigation_verdict(classify_url(cfg, url), who.frame)) {
    case NavigationVerdict::Use:
      return {.use = true};
    case NavigationVerdict::IgnoreAndOpen:
      return {.open_external = may_open_outside(who, url.text, gate, limit)};
    case NavigationVerdict::Ignore:
      break;
  }
  return {};
}

NewWindowStep new_window_step(const AppCfg& cfg, const ParsedUrl& url, const Initiator& who,
                              ExternalOpenGate& gate, UnpromptedOpenLimit& limit) {
  switch (new_window_verdict(classify_url(cfg, url))) {
    case NewWindowVerdict::NavigateMain:
      return {.navigate_main = true};
    case NewWindowVerdict::Open:
      return {.open_external = may_open_outside(who, url.text, gate, limit)};
    case NewWindowVerdict::Nothing:
      break;
  }
  return {};
}

bool refuse_response(const AppCfg& cfg, const ParsedUrl& url, Frame frame) {
  return classify_url(cfg, url) == NavDecision::Launcher &&
         navigation_verdict(NavDecision::Launcher, frame) == NavigationVerdict::Ignore;
}

}  // namespace quorvale::policy
