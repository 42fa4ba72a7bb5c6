/*
 * Turns the rendering setting and the machine's render node into a drawing mode, and decides what
 * each ended web process brings.
 */
#include "app/recovery.hpp"

namespace quorvale {

Rendering choose_rendering(const std::optional<std::string>& env, bool render_node_usable) {
  // An unset variable compares unequal to both words and falls through to the render node check.
  if (env == "gpu") return Rendering::Default;
  if (env == "safe") return Rendering::Safe;
  return render_node_usable ? Rendering::Default : Rendering::Safe;
}

std::string_view rendering_name(Rendering r) { return r == Rendering::Safe ? "safe" : "gpu"; }

CrashRecovery::Decision CrashRecovery::on_crash(Clock::time_point now, Rendering current) {
  Decision d;
  // Worked case: crashes at 10 s, 20 s and 30 s after start. The first reloads; the second reloads
  // and, under Default, switches to safe; the third finds two reloads within the window and stays
  // put. A fourth at 75 s drops the 10 s reload (65 s old) and reloads again.
  if (now - started_ <= kCrashWindow) ++early_crashes_;
  d.switch_to_safe = current != Rendering::Safe && early_crashes_ >= kEarlyCrashesForSafe;
  while (!reloads_.empty() && now - reloads_.front() >= kCrashWindow) reloads_.pop_front();
  if (static_cast<int>(reloads_.size()) < kMaxAutomaticReloads) {
    reloads_.push_back(now);
    d.reload = true;
  }
  return d;
}

std::string recovery_page_url(std::string_view lang) {
  // Any language other than "en" gets the Thai page.
  return std::string("quorvale://localhost/recovery.html?lang=") + (lang == "en" ? "en" : "th");
}

}  // namespace quorvale
