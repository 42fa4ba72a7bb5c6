/*
 * Turns the compiled-in presence document and the page's command arguments into the records and
 * JSON commands sent to the client. parse_file_cfg supplies the application id for the handshake
 * and the image that activity_from_request falls back on. build_set_activity then wraps a record,
 * or null to clear the activity, with the process id and a millisecond nonce.
 */
#include "presence/activity.hpp"

#include <unistd.h>

#include "lib/json_strict.hpp"
#include "presence/texts.hpp"

namespace quorvale::presence {

FileCfg parse_file_cfg(std::string_view text) {
  FileCfg builtin{std::string(kBuiltinApplicationId), std::string(kBuiltinLargeImage)};
  auto doc = json::parse_strict(text);
  // A document that fails strict parsing yields the built-in pair.
  if (!doc) return builtin;
  json::ObjectReader top(*doc, "");
  auto id = top.string("applicationId");
  auto image = top.string("largeImage");
  // Both members are read before the error is checked, so the pair is taken from the file only
  // when the reader reports no error, and is never half from the file and half built in.
  if (top.error()) return builtin;
  return FileCfg{std::move(*id), std::move(*image)};
}

PresenceActivity activity_from_request(std::optional<bool> on, std::optional<std::string> details,
                                       std::optional<std::string> state, std::optional<std::uint64_t> start,
                                       std::optional<std::string> largeImage, const FileCfg& cfg) {
  PresenceActivity a;
  // An empty details string counts as absent and gets the default text, while state keeps an empty
  // string as given.
  a.details = details && !details->empty() ? std::move(*details) : std::string(kDefaultDetails);
  a.state = state ? std::move(*state) : std::string();
  a.largeImage = largeImage && !largeImage->empty() ? std::move(*largeImage) : cfg.largeImage;
  // An absent start becomes 0, which build_set_activity reads as no timestamps; an absent on flag
  // means on.
  a.start = start.value_or(0);
  a.on = on.value_or(true);
  return a;
}

std::string nonce_text(std::chrono::system_clock::time_point now) {
  auto since = now.time_since_epoch();
  // A negative count means a time before the epoch. Otherwise duration_cast truncates, so
  // 1,999,999 µs after the epoch gives "1999".
  if (since.count() < 0) return "0";
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

nlohmann::json build_set_activity(const PresenceActivity* activity, std::chrono::system_clock::time_point now,
                                  std::uint32_t pid) {
  using nlohmann::json;
  // Stays JSON null when no activity is given, which clears what the client shows.
  json act = nullptr;
  if (activity) {
    act = json::object();
    act["details"] = activity->details;
    act["state"] = activity->state;
    // The hover text repeats the details line.
    act["assets"] = json{{"large_image", activity->largeImage}, {"large_text", activity->details}};
    if (activity->start != 0) act["timestamps"] = json{{"start", activity->start}};
  }
  json args = json::object();
  args["activity"] = std::move(act);
  args["pid"] = pid;
  json cmd = json::object();
  cmd["args"] = std::move(args);
  cmd["cmd"] = kSetActivity;
  cmd["nonce"] = nonce_text(now);
  return cmd;
}

nlohmann::json build_set_activity(const PresenceActivity* activity) {
  return build_set_activity(activity, std::chrono::system_clock::now(),
                            static_cast<std::uint32_t>(::getpid()));
}

nlohmann::json build_handshake(const FileCfg& cfg) {
  nlohmann::json h = nlohmann::json::object();
  h["client_id"] = cfg.applicationId;
  h["v"] = kProtocolVersion;
  return h;
}

}  // namespace quorvale::presence
