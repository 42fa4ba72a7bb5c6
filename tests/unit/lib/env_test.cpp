#include "lib/env.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace quorvale {
namespace {

namespace fs = std::filesystem;

TEST(ConfigDir, XdgRule) {
  EXPECT_EQ(resolve_config_dir("/x/cfg", "/home/p", "com.quorvale.desktop"),
            fs::path("/x/cfg/com.quorvale.desktop"));
  EXPECT_EQ(resolve_config_dir("relative", "/home/p", "id"), fs::path("/home/p/.config/id"));
  EXPECT_EQ(resolve_config_dir(nullptr, "/home/p", "id"), fs::path("/home/p/.config/id"));
  EXPECT_EQ(resolve_config_dir("", nullptr, "id"), std::nullopt);
}

TEST(CacheDir, XdgRule) {
  struct Case {
    const char* xdg_cache_home;
    const char* home;
    std::optional<fs::path> expected;
  } cases[] = {
      {"/x/cache", "/home/p", fs::path("/x/cache/id")},
      {"/x/cache", nullptr, fs::path("/x/cache/id")},
      // Unset, empty or relative: the rule's default under the home folder.
      {nullptr, "/home/p", fs::path("/home/p/.cache/id")},
      {"", "/home/p", fs::path("/home/p/.cache/id")},
      {"relative/cache", "/home/p", fs::path("/home/p/.cache/id")},
      // No home folder known either: no cache folder at all, never one relative to the working folder.
      {nullptr, nullptr, std::nullopt},
      {"", "", std::nullopt},
      {"relative/cache", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.xdg_cache_home ? c.xdg_cache_home : "(unset)") << " / "
                                    << (c.home ? c.home : "(unset)"));
    EXPECT_EQ(resolve_cache_dir(c.xdg_cache_home, c.home, "id"), c.expected);
  }
}

}  // namespace
}  // namespace quorvale
