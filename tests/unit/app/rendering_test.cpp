#include "app/core/rendering.hpp"

#include <gtest/gtest.h>

namespace quorvale {
namespace {

TEST(Rendering, TheSwitchAndTheRenderNode) {
  struct Case {
    std::optional<std::string> env;
    bool node;
    Rendering expected;
  } cases[] = {
      {std::nullopt, true, Rendering::Default},
      {std::nullopt, false, Rendering::Safe},
      {"auto", true, Rendering::Default},
      {"auto", false, Rendering::Safe},
      {"gpu", false, Rendering::Default},
      {"safe", true, Rendering::Safe},
      // Unknown values are the default, auto; the words are exact.
      {"GPU", false, Rendering::Safe},
      {"safe ", true, Rendering::Default},
      {"", false, Rendering::Safe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.value_or("(unset)") + (c.node ? " with" : " without") + " a render node");
    EXPECT_EQ(choose_rendering(c.env, c.node), c.expected);
  }
}

}  // namespace
}  // namespace quorvale
