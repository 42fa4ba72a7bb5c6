#include "lib/thread_bound.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace quorvale {
namespace {

TEST(ThreadBound, TheOwningThreadReadsAndWrites) {
  ThreadBound<std::string> lang("th");
  *lang = "en";
  EXPECT_EQ(lang.copy(), "en");
  EXPECT_EQ(lang->size(), 2u);
}

#ifndef NDEBUG
// Where assertions are on (the sanitizer build's unit tests), a touch from another thread stops
// the program instead of racing with the owner.
TEST(ThreadBoundDeathTest, AnotherThreadIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ThreadBound<std::string> lang("th");
  EXPECT_DEATH(std::thread([&] { (void)lang.copy(); }).join(), "does not own it");
}
#endif

}  // namespace
}  // namespace quorvale
