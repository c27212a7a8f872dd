/*
 * Exercises support::OutputFile on a real directory: create, write, then commit or abandon. Each
 * test gets a fresh directory under /tmp and judges the result by listing every name in it, so a
 * leftover temporary shows up as surely as a missing target. The cases cover normal completion,
 * cleanup, two writers of one target, symbolic links, a very long name and error texts.
 */
#include "support/output_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace support {
namespace {

class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/korvel-output-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // unlink does not remove directories, and rmdir needs an empty one, so a test that makes a
    // subdirectory must remove it itself.
    for (const std::string& name : names()) unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
  }
  std::set<std::string> names() const {
    std::set<std::string> found;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") found.insert(e->d_name);
      }
      closedir(d);
    }
    return found;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string dir;
};

TEST_F(OutputFileTest, AppearsOnlyWhenCommitted) {
  OutputFile file;
  std::string error;
  ASSERT_TRUE(file.create(dir + "/out.gif", error)) << error;
  ASSERT_TRUE(file.write("GIF89a", 6));
  // Only the target's name is looked for, as a temporary may be present by now.
  EXPECT_EQ(names().count("out.gif"), 0u) << "visible before it is complete";
  ASSERT_TRUE(file.commit(error)) << error;
  EXPECT_EQ(names(), std::set<std::string>{"out.gif"});
  EXPECT_EQ(read(dir + "/out.gif"), "GIF89a");
}

TEST_F(OutputFileTest, AbandonedOrDestroyedLeavesNothing) {
  std::string error;
  {
    OutputFile file;
    ASSERT_TRUE(file.create(dir + "/a.mkv", error)) << error;
    file.write("x", 1);
  }
  OutputFile other;
  ASSERT_TRUE(other.create(dir + "/b.mkv", error)) << error;
  other.abandon();
  // The first file was cleaned up by its destructor at the end of the block; the second is still
  // in scope, so here abandon itself must have removed its temporary.
  EXPECT_TRUE(names().empty());
}

// Two runs writing the same name each write a file of their own: the last to finish wins whole.
TEST_F(OutputFileTest, TwoWritersOfOneTargetNeverShareAFile) {
  OutputFile first, second;
  std::string error;
  ASSERT_TRUE(first.create(dir + "/same.gif", error)) << error;
  ASSERT_TRUE(second.create(dir + "/same.gif", error)) << error;
  EXPECT_EQ(names().size(), 2u);
  // The lengths differ, 17 bytes against 6, so a shared file would betray itself by mixed or
  // leftover text.
  first.write("first, and longer", 17);
  second.write("second", 6);
  ASSERT_TRUE(second.commit(error)) << error;
  ASSERT_TRUE(first.commit(error)) << error;
  EXPECT_EQ(read(dir + "/same.gif"), "first, and longer");
  EXPECT_EQ(names(), std::set<std::string>{"same.gif"});
}

// Nothing is written through a link, and the user's own files beside the target stay as they are.
TEST_F(OutputFileTest, LinksAndTheUsersOwnFilesAreLeftAlone) {
  put(dir + "/victim", "precious");
  // The link sits on the name a plain ".part" suffix would give the temporary; writing through it
  // would overwrite victim.
  ASSERT_EQ(symlink("victim", (dir + "/v.gif.part").c_str()), 0);
  ASSERT_EQ(symlink("victim", (dir + "/v.gif").c_str()), 0);
  put(dir + "/mine.png.part", "the user's");
  std::string error;
  for (const char* name : {"v.gif", "mine.png"}) {
    OutputFile file;
    ASSERT_TRUE(file.create(dir + "/" + name, error)) << error;
    file.write("new", 3);
    ASSERT_TRUE(file.commit(error)) << error;
  }
  EXPECT_EQ(read(dir + "/victim"), "precious");
  EXPECT_EQ(read(dir + "/mine.png.part"), "the user's");
  struct stat about {};
  // lstat examines the name itself; stat would follow a surviving link and report victim as a
  // regular file.
  ASSERT_EQ(lstat((dir + "/v.gif").c_str(), &about), 0);
  EXPECT_TRUE(S_ISREG(about.st_mode)) << "the link is replaced, not written through";
  EXPECT_EQ(read(dir + "/v.gif"), "new");
}

TEST_F(OutputFileTest, ANameAsLongAsANameMayBeStillGetsATemporary) {
  // With 251 + 4 bytes the name is at the usual limit for one path component, so a temporary named
  // by adding a suffix to it could not be created.
  const std::string name = std::string(251, 'n') + ".mkv";  // 255 bytes
  OutputFile file;
  std::string error;
  ASSERT_TRUE(file.create(dir + "/" + name, error)) << error;
  ASSERT_TRUE(file.commit(error)) << error;
  EXPECT_EQ(names(), std::set<std::string>{name});
}

TEST_F(OutputFileTest, FailuresNameTheUsersPathNeverTheTemporary) {
  OutputFile file;
  std::string error;
  EXPECT_FALSE(file.create(dir + "/missing/out.gif", error));
  EXPECT_EQ(error, "cannot create '" + dir + "/missing/out.gif': No such file or directory");
  // A directory where the file should go: found at commit at the latest.
  ASSERT_EQ(mkdir((dir + "/taken.mkv").c_str(), 0700), 0);
  ASSERT_TRUE(file.create(dir + "/taken.mkv", error)) << error;
  EXPECT_FALSE(file.commit(error));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the system's reason open.
  EXPECT_EQ(error.rfind("cannot write '" + dir + "/taken.mkv': ", 0), 0u) << error;
  // The file object is still alive, so the failed commit must have removed the temporary without
  // the destructor's help.
  EXPECT_EQ(names(), std::set<std::string>{"taken.mkv"}) << "the temporary is gone";
  rmdir((dir + "/taken.mkv").c_str());
}


}  // namespace
}  // namespace support
