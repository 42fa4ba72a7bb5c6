#pragma once
// The update task's flow, from the start delay to the restart, over the few things it needs
// from the running application (UpdatePorts). The glue (update_glue.hpp) gives it a thread,
// the real HTTPS client, the GTK dialogs and the event loop; tests give it fakes.

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "lib/dialog.hpp"
#include "lib/result.hpp"
#include "update/core/error.hpp"
#include "update/core/feed/check.hpp"
#include "update/core/feed/http.hpp"
#include "update/core/settings.hpp"

namespace quorvale::update {

inline constexpr std::chrono::seconds kStartDelay{3};
inline constexpr std::chrono::seconds kFeedTimeout{20};

class UpdatePorts {
 public:
  virtual ~UpdatePorts() = default;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
  // QUORVALE_UPDATE_FEED as it is now; unset (or not valid Unicode) is none.
  virtual std::optional<std::string> feed_override() = 0;
  virtual HttpTransport& http() = 0;
  virtual void log(const std::string& line) = 0;  // one line, without its line feed
  // The interface language as it is now; the main thread owns it, so this may wait for it.
  virtual std::string language() = 0;
  // Shows the question and waits for it: the label of the pressed button, or none when the
  // dialog was closed without one or could not be shown.
  virtual std::optional<std::string> ask(const MessageDialog& dialog) = 0;
  // Shows a notice without waiting for it.
  virtual void notify(const MessageDialog& dialog) = 0;
  virtual UpdateStatus install(const PendingUpdate& update) = 0;
  // Ends the process through the ordinary exit and starts the new version; never returns in
  // the real program.
  virtual void restart() = 0;
};

struct UpdateTaskInputs {
  std::string currentVersion;
  UpdateSettings settings;  // the build-time endpoint and key
  PackageKind kind = PackageKind::None;
  Result<std::string> programPath = Error{"not determined"};  // APPIMAGE at start, else the executable
  std::string domain;                                         // ends the failure text
};

// Whether setup starts the update task: anything but exactly "0" (unset included) does.
bool update_check_enabled(const std::optional<std::string>& quorvale_update);

// The feed URL from QUORVALE_UPDATE_FEED: it must parse as an absolute URL and use https. The
// error's description is what the log line carries.
Result<std::string> feed_override_endpoint(const std::string& value);

// The whole check: one log line per outcome, the question when a newer version exists, and
// installation and restart on consent.
void run_update_flow(const UpdateTaskInputs& inputs, UpdatePorts& ports);

}  // namespace quorvale::update
