#pragma once

// Test support: each test gets a virtual board directory of its own and, where the kernel allows
// it, an IPC namespace of its own, so the MIO lock's semaphore neither meets a real run nor
// outlives the test. Without the namespace the real key is used; those tests are serialised
// (RESOURCE_LOCK) and skip when someone else holds the lock.

#include "board/mio_ctrl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

inline bool write_proc_file(const char* path, const std::string& text)
{
  int fd = open(path, O_WRONLY);
  if (fd < 0)
    return false;
  bool ok = ::write(fd, text.data(), text.size()) == (ssize_t)text.size();
  close(fd);
  return ok;
}

inline bool enter_private_ipc_namespace()
{
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWIPC) != 0)
    return false;
  write_proc_file("/proc/self/setgroups", "deny");
  return write_proc_file("/proc/self/uid_map",
                         std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
         write_proc_file("/proc/self/gid_map",
                         std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

inline bool mio_lock_exists()
{
  return semget(MIO_LOCK_KEY, 0, 0) >= 0;
}

class private_board : public ::testing::Test
{
 protected:
  std::string board_dir;
  bool private_ipc = false;

  void SetUp() override
  {
    char pattern[] = "/tmp/qev-board-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    board_dir = pattern;
    setenv("QEV_BOARD_DIR", board_dir.c_str(), 1);
    private_ipc = enter_private_ipc_namespace();
    if (!private_ipc && mio_lock_exists())
      GTEST_SKIP() << "the MIO lock is held by a program outside this test";
  }

  // Every test lets go of the locks it takes (a set found now may be a real run's).
  void TearDown() override
  {
    std::error_code ignored;
    std::filesystem::remove_all(board_dir, ignored);
  }
};
