// Rescue files: numbered names that never overwrite nor follow a link, the state-folder
// fallback and its report at the next start, and the order in which rescues are found.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/rescue.h"
#include "tests/platform/test_dir.h"

namespace {

using testing_support::ReadBytes;
using testing_support::ScratchDir;
using testing_support::WriteBytes;

// Points the state folder into the scratch folder for the test's length.
struct StateHome {
  explicit StateHome(const std::string& path) {
    if (const char* old = std::getenv("XDG_STATE_HOME")) saved = old, had = true;
    setenv("XDG_STATE_HOME", path.c_str(), 1);
  }
  ~StateHome() {
    if (had) setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
  }
  std::string saved;
  bool had = false;
};

void SetModified(const std::string& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(RescueNames, NumberedAfterTheFirst) {
  const std::pair<int, const char*> cases[] = {
      {0, "P.SAV"}, {1, "P.SA1"}, {9, "P.SA9"}, {10, "P.S10"}, {42, "P.S42"}, {99, "P.S99"}};
  for (const auto& [n, want] : cases) EXPECT_EQ(platform::RescueFileName("P", n), want) << n;
}

TEST(RescueWriting, EachRescueTakesTheNextFreeNameAndKeepsTheEarlierOnes) {
  ScratchDir dir;
  StateHome state(dir / "state");
  platform::PrepareRescue(dir / "P");
  ASSERT_TRUE(platform::WriteRescue({"uno"}));
  EXPECT_EQ(platform::LastRescuePath(), dir / "P.SAV");
  // A link where the next name would be is never written through: the name after it is used.
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "P.SA1").c_str()), 0);
  ASSERT_TRUE(platform::WriteRescue({"dos", ""}));
  ASSERT_TRUE(platform::WriteRescue({"tres"}));
  EXPECT_EQ(ReadBytes(dir / "P.SAV"), "uno\r\n");
  EXPECT_EQ(ReadBytes(dir / "P.SA2"), "dos\r\n\r\n");
  EXPECT_EQ(ReadBytes(dir / "P.SA3"), "tres\r\n");
  EXPECT_EQ(platform::LastRescuePath(), dir / "P.SA3");
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
  EXPECT_FALSE(std::filesystem::exists(dir / "state"));

  // A freed first name is taken again: the newest is found by its time, not its number.
  SetModified(dir / "P.SA2", 1000);
  SetModified(dir / "P.SA3", 2000);
  std::filesystem::remove(dir / "P.SAV");
  ASSERT_TRUE(platform::WriteRescue({"cuatro"}));
  const std::vector<platform::RescueFile> found = platform::RescuesOf(dir / "P");
  ASSERT_EQ(found.size(), 3u);  // the link is no rescue
  EXPECT_EQ(found[0].path, dir / "P.SAV");
  EXPECT_EQ(found[1].path, dir / "P.SA3");
  EXPECT_EQ(found[2].path, dir / "P.SA2");
}

TEST(RescueWriting, EqualTimesPutTheHigherNumberFirst) {
  ScratchDir dir;
  WriteBytes(dir / "P.SAV", "a");
  WriteBytes(dir / "P.SA1", "b");
  SetModified(dir / "P.SAV", 5000);
  SetModified(dir / "P.SA1", 5000);
  const auto found = platform::RescuesOf(dir / "P");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path, dir / "P.SA1");
}

TEST(RescueWriting, WhereTheFolderCannotTakeItTheStateFolderDoesAndTheNextStartNamesIt) {
  ScratchDir dir;
  StateHome state(dir / "state/deeper");
  std::filesystem::create_directory(dir / "gone");
  std::filesystem::create_directory(dir / "full");
  struct Case {
    const char* name;
    std::string base;
    bool needsNonRoot;
  };
  const Case cases[] = {
      {"the folder is gone", dir / "gone/P", false},
      {"the folder is read-only", dir / "readonly/Q", true},
      {"every name is taken", dir / "full/R", false},
  };
  std::filesystem::create_directory(dir / "readonly");
  chmod((dir / "readonly").c_str(), 0555);
  for (int n = 0; n < platform::kRescueNames; ++n) WriteBytes(platform::RescueFileName(dir / "full/R", n), "x");
  std::vector<std::string> written;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsNonRoot && geteuid() == 0) continue;  // root may write a read-only folder
    platform::PrepareRescue(c.base);
    if (c.base == dir / "gone/P") std::filesystem::remove(dir / "gone");
    ASSERT_TRUE(platform::WriteRescue({c.name}));
    const std::string file = std::filesystem::path(c.base).filename().string() + ".SAV";
    EXPECT_EQ(platform::LastRescuePath(), dir / ("state/deeper/tarkino/" + file));
    EXPECT_EQ(ReadBytes(platform::LastRescuePath()), std::string(c.name) + "\r\n");
    written.push_back(platform::LastRescuePath());
  }
  chmod((dir / "readonly").c_str(), 0755);
  // The state folder is the user's own.
  struct stat st {};
  ASSERT_EQ(stat((dir / "state/deeper/tarkino").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  // Each waits in the state folder until its offer is answered.
  std::vector<std::string> pending;
  for (const platform::StateRescue& r : platform::PendingStateRescues()) pending.push_back(r.path);
  std::sort(pending.begin(), pending.end());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(pending, written);

  // A later rescue of the same name is numbered, never over the first.
  platform::PrepareRescue(dir / "full/R");
  ASSERT_TRUE(platform::WriteRescue({"otra vez"}));
  EXPECT_EQ(platform::LastRescuePath(), dir / "state/deeper/tarkino/R.SA1");
}

TEST(RescueWriting, StateFolderFollowsTheUsersHomeWithoutAnAbsoluteXdgStateHome) {
  ScratchDir dir;
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", (dir / "home").c_str(), 1);
  {
    StateHome relative("relative/state");  // not absolute: ignored
    EXPECT_EQ(platform::StateFolder(), dir / "home/.local/state/tarkino");
    std::filesystem::create_directory(dir / "home");
    platform::PrepareRescue(dir / "nowhere/P");
    ASSERT_TRUE(platform::WriteRescue({"x"}));
    EXPECT_EQ(platform::LastRescuePath(), dir / "home/.local/state/tarkino/P.SAV");
  }
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
}

}  // namespace
