#include "policy/hooks.hpp"

namespace quorvale::policy {

NavigationVerdict navigation_verdict(NavDecision decision) {
  switch (decision) {
    case NavDecision::InWindow:
    case NavDecision::Launcher:
      return NavigationVerdict::Use;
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

NavigationStep navigation_step(const AppCfg& cfg, const ParsedUrl& url, ExternalOpenGate& gate) {
  switch (navigation_verdict(classify_url(cfg, url))) {
    case NavigationVerdict::Use:
      return {.use = true};
    case NavigationVerdict::IgnoreAndOpen:
      return {.open_external = gate_allows(gate, url.text)};
    case NavigationVerdict::Ignore:
      break;
  }
  return {};
}

NewWindowStep new_window_step(const AppCfg& cfg, const ParsedUrl& url, ExternalOpenGate& gate) {
  switch (new_window_verdict(classify_url(cfg, url))) {
    case NewWindowVerdict::NavigateMain:
      return {.navigate_main = true};
    case NewWindowVerdict::Open:
      return {.open_external = gate_allows(gate, url.text)};
    case NewWindowVerdict::Nothing:
      break;
  }
  return {};
}

}  // namespace quorvale::policy
