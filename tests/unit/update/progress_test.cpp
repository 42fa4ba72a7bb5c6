/*
 * Checks the progress line and the bar fraction the installer shows, for each stage and language.
 */
#include "update/core/install/progress.hpp"

#include <gtest/gtest.h>

namespace quorvale::update {
namespace {

using Stage = InstallProgress::Stage;

TEST(Progress, TextAndBarInBothLanguages) {
  struct Case {
    InstallProgress progress;
    const char* language;
    std::string text;
    std::optional<double> fraction;
  } cases[] = {
      {{Stage::Downloading, 0, std::nullopt}, "en", "Downloading the update… 0.0 MB", std::nullopt},
      {{Stage::Downloading, 12'345'678, 80'000'000},
       "en",
       "Downloading the update… 12.3 / 80.0 MB",
       12'345'678 / 80e6},
      {{Stage::Downloading, 12'345'678, 80'000'000},
       "th",
       "กำลังดาวน์โหลดอัปเดต… 12.3 / 80.0 MB",
       12'345'678 / 80e6},
      {{Stage::Downloading, 5'000'000, std::nullopt}, "", "กำลังดาวน์โหลดอัปเดต… 5.0 MB", std::nullopt},
      {{Stage::Downloading, 5'000'000, 0}, "en", "Downloading the update… 5.0 MB", std::nullopt},
      // A server that sends more than it announced cannot push the bar past full.
      {{Stage::Downloading, 9'000'000, 8'000'000}, "en", "Downloading the update… 9.0 / 8.0 MB", 1.0},
      {{Stage::Installing, 80'000'000, 80'000'000}, "en", "Installing…", std::nullopt},
      {{Stage::Installing, 0, std::nullopt}, "th", "กำลังติดตั้ง…", std::nullopt},
  };
  // Sizes print in megabytes of a million bytes with one decimal, so 12,345,678 bytes is 12.3 MB.
  // An empty language gives the Thai text, a total of 0 counts as unknown, and installing shows no
  // bar even when the totals are known.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(progress_text(c.progress, c.language), c.text);
    EXPECT_EQ(progress_fraction(c.progress), c.fraction);
  }
}

}  // namespace
}  // namespace quorvale::update
