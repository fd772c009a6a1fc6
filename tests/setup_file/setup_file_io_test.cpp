/*
 * Runs the setup file's reading, atomic writing, setting aside and cleaning up against real files,
 * in a temp_dir of the test's own wherever files are made. Names carry the rules: ".tmp-" marks a
 * write in progress and ".bad-" a copy set aside, both after the setup's own file name. The last
 * test joins the parts: a child process writes until it is killed, then the parent reads the file,
 * counts the leftovers and removes them.
 */
#include "setup_file/setup_file_io.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "setup_file/saved_setup.h"
#include "setup_file/setup_document.h"
#include "temp_dir.h"

namespace {

// True for folders and devices too; any failure of stat counts as not there.
bool exists(const std::string& path)
{
  struct stat s;
  return stat(path.c_str(), &s) == 0;
}

// Counts every name with ".tmp-" in it, whichever file it belongs to. The folder must be one that
// can be opened.
int temporaries_in(const std::string& folder)
{
  int n = 0;
  DIR* d = opendir(folder.c_str());
  while (dirent* e = readdir(d))
    n += strstr(e->d_name, ".tmp-") != nullptr;
  closedir(d);
  return n;
}

TEST(SetupFileIo, MissingFileIsMissingAndAWrittenOneReadsBack)
{
  temp_dir dir;
  std::string path = dir.path + "/state", text, error;
  // No file is a result of its own, apart from failed, so a caller can tell a first start from a
  // broken file.
  EXPECT_EQ(read_setup_text(path.c_str(), &text, &error), file_read_result::missing);
  ASSERT_TRUE(write_file_atomically(path.c_str(), "qev-setup 1\n", &error)) << error;
  ASSERT_EQ(read_setup_text(path.c_str(), &text, &error), file_read_result::read);
  EXPECT_EQ(text, "qev-setup 1\n");
  // The second write goes over an existing file, which must be replaced whole and not added to.
  ASSERT_TRUE(write_file_atomically(path.c_str(), "qev-setup 1\n[run]\n", &error));
  read_setup_text(path.c_str(), &text, &error);
  EXPECT_EQ(text, "qev-setup 1\n[run]\n");
}

TEST(SetupFileIo, UnreadableAndOversizedFilesFail)
{
  temp_dir dir;
  std::string text, error;
  EXPECT_EQ(read_setup_text(dir.path.c_str(), &text, &error), file_read_result::failed);
  // Ten bytes over the limit: the read must fail and not hand back a shortened text.
  std::string big = dir.write("big", std::string(SETUP_FILE_MAX_BYTES + 10, 'a'));
  EXPECT_EQ(read_setup_text(big.c_str(), &text, &error), file_read_result::failed);
  EXPECT_NE(error.find("longer"), std::string::npos);
}

// A FIFO, a device or a folder under the setup's name is not read (a FIFO's reader would wait
// for a writer that never comes).
TEST(SetupFileIo, OnlyARegularFileIsRead)
{
  temp_dir dir;
  std::string fifo = dir.path + "/fifo", text, error;
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  alarm(10);  // a read that waits fails the test instead of hanging it
  // /dev/zero never reaches an end and reports size 0, so a check of the size alone would not stop
  // it.
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path})
  {
    EXPECT_EQ(read_setup_text(path.c_str(), &text, &error), file_read_result::failed) << path;
    EXPECT_EQ(error, "not a regular file") << path;
  }
  // Cancels the pending alarm, which would otherwise kill the process during a later test.
  alarm(0);
}

// Each damaged start sets one more copy aside; only the newest few stay.
TEST(SetupFileIo, OnlyTheNewestCopiesSetAsideStay)
{
  temp_dir dir;
  std::string path = dir.path + "/state";
  // An old copy of the same file, which has to go once newer ones exist; the next one belongs to
  // another file name and has to stay.
  dir.write("state.bad-20260101-000000", "older than all\n");
  dir.write("other.bad-20260101-000000", "not one of ours\n");
  std::vector<std::string> aside;
  // The five rounds can fall within one second, so the newest copies must be told apart even then.
  for (int i = 0; i < 5; i++)
  {
    dir.write("state", "copy " + std::to_string(i) + "\n");
    std::string name;
    ASSERT_TRUE(set_file_aside(path.c_str(), &name));
    aside.push_back(name);
  }
  std::vector<std::string> left;
  DIR* d = opendir(dir.path.c_str());
  while (dirent* e = readdir(d))
    if (strstr(e->d_name, ".bad-"))
      left.push_back(dir.path + "/" + e->d_name);
  closedir(d);
  // The extra one is other.bad-, which the search for ".bad-" finds as well.
  ASSERT_EQ(left.size(), (size_t)SETUP_BAD_COPIES_KEPT + 1);
  EXPECT_TRUE(exists(dir.path + "/other.bad-20260101-000000"));
  // Checks the last copies made: were the limit 3, i would run from 2 to 4. The limit must not
  // exceed the five rounds.
  for (int i = 5 - SETUP_BAD_COPIES_KEPT; i < 5; i++)
  {
    std::string text, error;
    ASSERT_EQ(read_setup_text(aside[i].c_str(), &text, &error), file_read_result::read);
    EXPECT_EQ(text, "copy " + std::to_string(i) + "\n");
  }
}

TEST(SetupFileIo, AWriteIntoAFolderThatIsGoneFailsWithAReason)
{
  std::string error;
  EXPECT_FALSE(write_file_atomically("/nonexistent-qev/state", "x\n", &error));
  // The write starts with a temporary file beside the target, so a folder that is gone fails at
  // that step.
  EXPECT_NE(error.find("temporary"), std::string::npos);
}

TEST(SetupFileIo, SetAsideKeepsTheFileUnderNewNamesThatNeverCollide)
{
  temp_dir dir;
  std::string path = dir.write("state", "first\n"), first, second;
  ASSERT_TRUE(set_file_aside(path.c_str(), &first));
  // Setting aside moves the file, leaving its name free for a new one.
  EXPECT_FALSE(exists(path));
  dir.write("state", "second\n");
  ASSERT_TRUE(set_file_aside(path.c_str(), &second));
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind(path + ".bad-", 0), 0u);
  std::string text, error;
  read_setup_text(first.c_str(), &text, &error);
  EXPECT_EQ(text, "first\n");
  read_setup_text(second.c_str(), &text, &error);
  EXPECT_EQ(text, "second\n");
}

TEST(SetupFileIo, StaleTemporariesGoAndOtherFilesStay)
{
  temp_dir dir;
  dir.write("state.tmp-123-0", "half");
  dir.write("state.tmp-9-4", "");
  std::string keep = dir.write("state", "qev-setup 1\n");
  std::string other = dir.write("other.tmp-1-1", "x");
  // Takes the setup's path, not the folder: names starting with "state.tmp-" go, even an empty
  // file, while other.tmp-1-1 stays.
  remove_stale_temporaries(keep.c_str());
  EXPECT_FALSE(exists(dir.path + "/state.tmp-123-0"));
  EXPECT_FALSE(exists(dir.path + "/state.tmp-9-4"));
  EXPECT_TRUE(exists(keep));
  EXPECT_TRUE(exists(other));
}

// A writer killed at a random moment, 100 times: the file always reads as one whole setup, the
// old one or a new one, never a mixture or a cut.
TEST(SetupFileIo, WriterKilledAtRandomPointsLeavesTheOldOrTheNewSetup)
{
  temp_dir dir;
  std::string path = dir.path + "/state", error;
  saved_setup a, b;
  a.has_trigger = b.has_trigger = true;
  a.trigger_source = "ADC A";
  b.trigger_source = "Free Run";
  saved_graph g;
  g.name = "Graph 0";
  g.type = "Band 1";
  g.sources = {"ADC A"};
  g.x_units = "MHz";
  g.y_units = "dBFS";
  g.averaging = "Huge";
  g.xmax = 2457.6;
  // Twelve graphs against none in b make the two texts very different in length, so a cut or a
  // mixture cannot pass for either.
  for (int i = 0; i < 12; i++)
    a.graphs.push_back(g);
  std::string texts[2] = {write_saved_setup(a), write_saved_setup(b)};
  ASSERT_TRUE(write_file_atomically(path.c_str(), texts[0], &error));
  // The fixed seed repeats the same delays on each run, though where a kill lands still depends on
  // the machine.
  std::mt19937 random(27);
  int seen[2] = {}, cut_writes = 0;
  for (int attempt = 0; attempt < 100; attempt++)
  {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
      // Starts at 1, so the child first writes texts[1], the one not yet in the file, and then
      // alternates. The loop has no end: the child leaves only by the kill and never runs on into
      // the test's own code.
      for (unsigned n = 1;; n++)
        write_file_atomically(path.c_str(), texts[n % 2], &error);
    }
    // A delay of 0 to 19999 µs, so some kills come before the first write has finished.
    usleep(random() % 20000);
    // SIGKILL cannot be caught, so the child gets no chance to tidy up.
    kill(child, SIGKILL);
    // Waits until the child is gone, so nothing writes while the file is checked, and no zombie
    // stays behind.
    waitpid(child, nullptr, 0);
    std::string text;
    ASSERT_EQ(read_setup_text(path.c_str(), &text, &error), file_read_result::read);
    saved_setup back;
    ASSERT_TRUE(read_saved_setup(text, &back, &error)) << "attempt " << attempt << ": " << error;
    bool old_one = text == texts[0], new_one = text == texts[1];
    ASSERT_TRUE(old_one || new_one) << "attempt " << attempt;
    seen[new_one]++;
    // Counted before the removal below, so each leftover is counted once.
    cut_writes += temporaries_in(dir.path);
    remove_stale_temporaries(path.c_str());
  }
  // Both texts were met, and kills did land in the middle of writing.
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  // Without a leftover temporary no kill would be known to have hit a write, and the checks above
  // would prove little.
  EXPECT_GT(cut_writes, 0);
}

}  // namespace
