/*
 * Checks how HostEnvironment undoes what AppRun changed, so that child processes see the player's
 * own environment. from_entries reads AppRun's record once: QUORVALE_HOST_ENV lists variable
 * names, QUORVALE_HOST_ENV_<name> holds the player's value for a listed name that had one, and
 * QUORVALE_HOST_CWD holds the player's working folder. child_entries then applies that reading to
 * whatever environment is current when a child starts, and c_entries turns entries into a
 * null-ended array of C strings.
 */
#include "lib/host_env.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvale {
namespace {

using Entries = std::vector<std::string>;

// What AppRun leaves for the program: the bundled paths set, the player's values recorded.
const Entries kFromAppRun = {
    "HOME=/home/player",
    "GIO_EXTRA_MODULES=/tmp/.mount_Q/usr/lib/x86_64-linux-gnu/gio/modules",
    "XDG_DATA_DIRS=/tmp/.mount_Q/usr/share:/usr/share/gnome:/usr/local/share",
    "GSETTINGS_SCHEMA_DIR=/tmp/.mount_Q/usr/share/glib-2.0/schemas",
    "GST_PLUGIN_SYSTEM_PATH_1_0=/tmp/.mount_Q/usr/lib/x86_64-linux-gnu/gstreamer-1.0",
    "QUORVALE_HOST_ENV=GIO_EXTRA_MODULES XDG_DATA_DIRS GSETTINGS_SCHEMA_DIR GST_PLUGIN_SYSTEM_PATH_1_0",
    // The player had XDG_DATA_DIRS with a line break and an '=' in it, GSETTINGS_SCHEMA_DIR
    // set but empty, and neither GIO_EXTRA_MODULES nor the GStreamer path.
    "QUORVALE_HOST_ENV_XDG_DATA_DIRS=/usr/share/gnome:/usr/local/share\n/odd=dir ",
    "QUORVALE_HOST_ENV_GSETTINGS_SCHEMA_DIR=",
    "QUORVALE_HOST_CWD=/home/player/My Games",
    "LANG=th_TH.UTF-8",
};

TEST(HostEnvironment, ChildrenGetThePlayersValuesAndNoRecord) {
  auto host = HostEnvironment::from_entries(kFromAppRun);
  // Traced: GIO_EXTRA_MODULES and the GStreamer path are listed without a saved value, so they are
  // dropped. XDG_DATA_DIRS and GSETTINGS_SCHEMA_DIR are set back, the empty value included, after
  // the untouched HOME and LANG and in the list's order. Every QUORVALE_HOST_ entry is left out.
  EXPECT_EQ(host.child_entries(kFromAppRun),
            (Entries{"HOME=/home/player", "LANG=th_TH.UTF-8",
                     "XDG_DATA_DIRS=/usr/share/gnome:/usr/local/share\n/odd=dir ", "GSETTINGS_SCHEMA_DIR="}));
  EXPECT_EQ(host.working_folder(), "/home/player/My Games");
  // There is one restore per listed name, in list order. A name the player did not have gives
  // nullopt, which differs from the empty string of one that was set but empty.
  ASSERT_EQ(host.restores().size(), 4u);
  EXPECT_EQ(host.restores()[0].name, "GIO_EXTRA_MODULES");
  EXPECT_EQ(host.restores()[0].value, std::nullopt);
  EXPECT_EQ(host.restores()[2].value, "");
  EXPECT_EQ(host.record_names(), (Entries{"QUORVALE_HOST_ENV", "QUORVALE_HOST_ENV_XDG_DATA_DIRS",
                                          "QUORVALE_HOST_ENV_GSETTINGS_SCHEMA_DIR", "QUORVALE_HOST_CWD"}));
}

TEST(HostEnvironment, AppliesToTheEnvironmentAsItIsWhenTheChildStarts) {
  auto host = HostEnvironment::from_entries(kFromAppRun);
  // Later in the run: a variable added, one of the restored ones changed again, the record gone.
  Entries later = {"XDG_DATA_DIRS=/elsewhere", "GIO_EXTRA_MODULES=/x", "NEW=1"};
  // The restores were read earlier, so they still apply with the record gone: the changed
  // GIO_EXTRA_MODULES is dropped and XDG_DATA_DIRS is replaced, while NEW passes.
  EXPECT_EQ(host.child_entries(later),
            (Entries{"NEW=1", "XDG_DATA_DIRS=/usr/share/gnome:/usr/local/share\n/odd=dir ",
                     "GSETTINGS_SCHEMA_DIR="}));
}

TEST(HostEnvironment, NothingRecordedLeavesTheEnvironmentAsItIs) {
  Entries plain = {"HOME=/root", "XDG_DATA_DIRS=/usr/share", "GIO_EXTRA_MODULES=/opt/gio", "EMPTY="};
  auto host = HostEnvironment::from_entries(plain);
  // Without QUORVALE_HOST_ENV nothing is restored, so every entry passes unchanged, EMPTY=
  // included.
  EXPECT_EQ(host.child_entries(plain), plain);
  EXPECT_TRUE(host.restores().empty());
  EXPECT_EQ(host.working_folder(), std::nullopt);
}

TEST(HostEnvironment, RecordsThatAreNotAppRunsAreIgnoredButNeverPassedOn) {
  struct Case {
    const char* what;
    Entries entries;
    Entries child;
    std::optional<std::string> cwd;
  };
  // In the second case only PATH survives the list. A=B and 1X are no variable names,
  // QUORVALE_HOST_CWD is the record's own, and the repeated PATH still gives one entry, whose
  // saved /usr/bin replaces /opt/bin.
  const Case cases[] = {
      {"a saved value without the list",
       {"QUORVALE_HOST_ENV_PATH=/evil", "PATH=/usr/bin"},
       {"PATH=/usr/bin"},
       {}},
      {"names that are not variable names, or the record's own",
       {"QUORVALE_HOST_ENV=A=B  QUORVALE_HOST_CWD 1X PATH PATH", "QUORVALE_HOST_CWD=/w", "PATH=/opt/bin",
        "QUORVALE_HOST_ENV_PATH=/usr/bin"},
       {"PATH=/usr/bin"},
       "/w"},
      {"a relative or empty working folder", {"QUORVALE_HOST_CWD=games", "A=1"}, {"A=1"}, {}},
      {"an empty working folder", {"QUORVALE_HOST_CWD=", "A=1"}, {"A=1"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto host = HostEnvironment::from_entries(c.entries);
    EXPECT_EQ(host.child_entries(c.entries), c.child);
    // Only an absolute working folder is taken; a relative or empty one gives nullopt.
    EXPECT_EQ(host.working_folder(), c.cwd);
  }
}

TEST(HostEnvironment, CEntriesEndWithNull) {
  Entries e = {"A=1", "B="};
  auto c = c_entries(e);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_STREQ(c[0], "A=1");
  EXPECT_STREQ(c[1], "B=");
  EXPECT_EQ(c[2], nullptr);
}

}  // namespace
}  // namespace quorvale
