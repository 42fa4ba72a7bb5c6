/*
 * Turns an InstallProgress into the progress window's text and bar fill. The text comes from the
 * Thai or English table for the interface language. While downloading, it shows megabytes received
 * and, if known, the total.
 */
#include "update/core/install/progress.hpp"

#include <cstdio>

#include "lib/language.hpp"
#include "update/core/texts.hpp"

namespace quorvale::update {
namespace {

// Megabytes (10^6 bytes, as file managers show sizes) with one decimal.
std::string megabytes(std::uint64_t bytes) {
  char buf[32];
  // For example, 12,345,678 bytes gives "12.3".
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1e6);
  return buf;
}

}  // namespace

std::string progress_text(const InstallProgress& progress, std::string_view language) {
  const text::ProgressTexts& t = in_language(language, text::kThaiProgress, text::kEnglishProgress);
  if (progress.stage == InstallProgress::Stage::Installing) return std::string(t.installing);
  std::string out = std::string(t.downloading) + " " + megabytes(progress.received);
  // A total of zero counts as unknown, so only the received amount is shown.
  if (progress.total && *progress.total > 0) out += " / " + megabytes(*progress.total);
  return out + " MB";
}

std::optional<double> progress_fraction(const InstallProgress& progress) {
  if (progress.stage == InstallProgress::Stage::Installing) return std::nullopt;
  // Without a positive total there is nothing to divide by, so the bar pulses.
  if (!progress.total || *progress.total == 0) return std::nullopt;
  const double f = static_cast<double>(progress.received) / static_cast<double>(*progress.total);
  // Received can pass the announced total; 90 of 80 bytes shows as 1.0.
  return f > 1.0 ? 1.0 : f;
}

}  // namespace quorvale::update
