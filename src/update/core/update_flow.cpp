#include "update/core/update_flow.hpp"

#include <exception>

#include "update/core/feed/consent.hpp"
#include "update/core/feed/url.hpp"
#include "update/core/texts.hpp"

namespace quorvale::update {
namespace {

void log(UpdatePorts& ports, std::string_view what) {
  ports.log(std::string(text::kLogPrefix) + std::string(what));
}

// After consent every failure must reach the log and the player, whatever form it takes: an
// exception (out of memory, a library's own) becomes an error like any other.
UpdateStatus install_reporting_all(UpdatePorts& ports, const PendingUpdate& pending) {
  try {
    return ports.install(pending);
  } catch (const std::exception& e) {
    return UpdateError{UpdateErrorKind::InstallFailed, e.what()};
  } catch (...) {
    return UpdateError{UpdateErrorKind::InstallFailed, "unexpected error"};
  }
}

}  // namespace

bool update_check_enabled(const std::optional<std::string>& quorvale_update) {
  return !quorvale_update || *quorvale_update != "0";
}

Result<std::string> feed_override_endpoint(const std::string& value) {
  auto url = parse_url(value);
  if (!url) return url.error();
  if (url->scheme != "https") return Error{std::string(text::kEndpointNotHttps)};
  // The value itself, not the parsed form: its template markers are replaced per request.
  return value;
}

void run_update_flow(const UpdateTaskInputs& inputs, UpdatePorts& ports) {
  ports.sleep(kStartDelay);

  UpdateSettings settings = inputs.settings;
  settings.timeout = kFeedTimeout;
  // A set variable replaces the built-in endpoint entirely: a broken one never falls back.
  if (auto feed = ports.feed_override()) {
    auto endpoint = feed_override_endpoint(*feed);
    if (!endpoint) return log(ports, endpoint.error().message);
    settings.endpoints = {*endpoint};
  }
  if (!inputs.programPath) return log(ports, inputs.programPath.error().message);

  auto checked = check_feed(settings, inputs.currentVersion, inputs.kind, ports.http());
  if (!checked) return log(ports, checked.error().description);
  if (!*checked) return log(ports, text::kLogUpToDate);
  const PendingUpdate& pending = **checked;
  log(ports, pending.currentVersion + std::string(text::kLogVersionArrow) + pending.version);

  const std::string language = ports.language();
  const std::string yes = update_text(UpdateTextKey::Yes, language);
  MessageDialog question{DialogKind::Information, update_text(UpdateTextKey::Title, language),
                         consent_message(language, pending.currentVersion, pending.version, pending.notes),
                         std::make_pair(yes, update_text(UpdateTextKey::No, language))};
  // Only the accept button accepts; a close, a failure or any other answer is "later".
  if (ports.ask(question) != yes) return log(ports, text::kLogLater);

  if (auto installed = install_reporting_all(ports, pending); !installed) {
    log(ports, std::string(text::kLogInstallFailed) + installed.error().description);
    ports.notify(MessageDialog{DialogKind::Warning, update_text(UpdateTextKey::Title, language),
                               update_text(UpdateTextKey::Fail, language, inputs.domain), std::nullopt});
    return;
  }
  log(ports, text::kLogRestarting);
  ports.restart();
}

}  // namespace quorvale::update
