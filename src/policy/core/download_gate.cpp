#include "policy/core/download_gate.hpp"

#include <algorithm>

#include "lib/text.hpp"

namespace quorvale::policy {

void DownloadGate::note_navigation(std::string_view url, std::optional<PlayerActions::Id> action) {
  recent_.push_back({std::string(url), action});
  if (recent_.size() > kRemembered) recent_.pop_front();
}

std::optional<PlayerActions::Id> DownloadGate::started_by_player(std::string_view url) {
  const auto latest =
      std::find_if(recent_.rbegin(), recent_.rend(), [&](const Noted& n) { return n.url == url; });
  if (latest == recent_.rend() || !latest->action) return std::nullopt;
  const PlayerActions::Id action = *latest->action;
  recent_.erase(std::next(latest).base());
  return action;
}

bool may_ask_to_save(DownloadGate& gate, PlayerActions& actions, std::string_view url) {
  const std::optional<PlayerActions::Id> action = gate.started_by_player(url);
  return action && actions.spend(*action, Use::SaveDialog);
}

std::string offered_file_name(std::string_view suggested) {
  std::string_view name = suggested.substr(
      suggested.find_last_of("/\\") == std::string_view::npos ? 0 : suggested.find_last_of("/\\") + 1);
  name = trim(name);
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  std::string out;
  for (char c : name) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '_' : c;
  return out.empty() ? "download" : out;
}

}  // namespace quorvale::policy
