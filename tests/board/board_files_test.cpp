#include "board/board_files.h"
#include "tests/app/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

// The files the board's programs leave in "/tmp" for each other: what a reader takes.

// A plain file is read; a link or a FIFO planted under the name is not taken, and the FIFO
// holds no reader up (the front panel and the self-test would hang on it).
TEST(BoardFiles, OnlyAPlainFileIsTakenAndNothingElseHoldsTheReader)
{
  temp_dir dir;
  const std::string plain = dir.write("plain.txt", "SELF TEST\nPASS\n");
  const std::string link = dir.path + "/link.txt";
  ASSERT_EQ(symlink(plain.c_str(), link.c_str()), 0);
  const std::string fifo = dir.path + "/fifo.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

  FILE* f = open_board_file(plain.c_str());
  ASSERT_NE(f, nullptr);
  char line[64];
  ASSERT_TRUE(read_board_file_line(f, line, sizeof line));
  EXPECT_STREQ(line, "SELF TEST");
  fclose(f);

  EXPECT_EQ(open_board_file(link.c_str()), nullptr);
  EXPECT_EQ(open_board_file((dir.path + "/missing.txt").c_str()), nullptr);

  std::future<FILE*> opened =
      std::async(std::launch::async, [&] { return open_board_file(fifo.c_str()); });
  const bool returned = opened.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!returned)
  {
    // A writer lets the blocked open go, so the test ends.
    int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (w >= 0)
      close(w);
  }
  FILE* taken = opened.get();
  EXPECT_TRUE(returned) << "the open waited for a writer";
  EXPECT_EQ(taken, nullptr);
  if (taken)
    fclose(taken);
}
