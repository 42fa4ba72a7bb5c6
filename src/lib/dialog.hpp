#pragma once
// A message dialog as data: what the updater asks or tells, and what the window shell shows.

#include <optional>
#include <string>
#include <utility>

namespace quorvale {

enum class DialogKind { Information, Warning };

struct MessageDialog {
  DialogKind kind = DialogKind::Information;
  std::string title;
  std::string message;
  // Two buttons with these labels (accept first); none gives one default confirmation button.
  std::optional<std::pair<std::string, std::string>> buttons;
};

}  // namespace quorvale
