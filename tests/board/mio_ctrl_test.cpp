/*
 * Exercises the MIO lock and the pin access it guards. The lock is a System V semaphore set
 * visible to other processes, so the private_board fixture first gives each test its own board
 * directory and, where it can, its own IPC namespace. A mio_ctrl counts its nested locks, and the
 * set exists from the first lock to the last unlock. Pin calls made without the lock end the
 * program with status 20.
 */
#include "board/mio_ctrl.h"
#include "tests/board/private_board.h"

#include <chrono>
#include <csignal>
#include <sys/wait.h>

namespace {

using mio_lock_test = private_board;

TEST_F(mio_lock_test, nested_lock_creates_and_removes_the_set_once)
{
  mio_ctrl mio;
  EXPECT_FALSE(mio_lock_exists());
  mio.lock();
  int id = mio.lock_id;
  mio.lock();
  EXPECT_EQ(mio.lock_count, 2);
  EXPECT_EQ(mio.lock_id, id);
  mio.unlock();
  EXPECT_TRUE(mio_lock_exists());
  mio.unlock();
  EXPECT_FALSE(mio_lock_exists());
  EXPECT_EQ(mio.lock_id, -1);
}

TEST_F(mio_lock_test, destroying_a_locked_object_releases_the_lock)
{
  {
    // Two locks are open when this object goes out of scope, so the destructor has to give up the
    // whole count, not one level, for the set to vanish.
    mio_ctrl mio;
    mio.lock();
    mio.lock();
  }
  EXPECT_FALSE(mio_lock_exists());
}

TEST_F(mio_lock_test, pin_access_without_the_lock_ends_the_program)
{
  mio_ctrl mio;
  EXPECT_EXIT(mio.get_MIO_value(3), ::testing::ExitedWithCode(20), "");
  EXPECT_EXIT(mio.set_MIO_value(3, 1), ::testing::ExitedWithCode(20), "");
  EXPECT_EXIT(mio.set_MIO_to_GPIO_output(3), ::testing::ExitedWithCode(20), "");
  EXPECT_EXIT(mio.unlock(), ::testing::ExitedWithCode(20), "");
  testing::internal::CaptureStdout();
  EXPECT_EXIT({ mio.get_MIO_value(3); }, ::testing::ExitedWithCode(20), "");
  testing::internal::GetCapturedStdout();
}

TEST_F(mio_lock_test, pins_map_to_banks_of_26)
{
  mio_ctrl mio;
  mio.lock();
  mio.set_MIO_to_GPIO_output(26);
  // The array holds 32-bit words, hence the byte offsets divided by 4. Pin 77 further down is 2 x
  // 26 + 25, which gives bank 2, bit 25.
  EXPECT_EQ(mio.gpio[0x244 / 4] & 1u, 1u);  // bank 1 direction, bit 0
  EXPECT_EQ(mio.gpio[0x248 / 4] & 1u, 1u);  // bank 1 output enable
  EXPECT_EQ(mio.gpio[0x204 / 4], 0u);
  mio.set_MIO_to_GPIO_output(77);
  EXPECT_EQ(mio.gpio[0x284 / 4], 1u << 25);  // bank 2, bit 25
  mio.set_MIO_value(77, 1);
  EXPECT_EQ(mio.gpio[0x048 / 4], 1u << 25);
  EXPECT_EQ(mio.get_MIO_value(77), 1);  // an output reads back its level
  mio.set_MIO_to_GPIO_input(26);
  EXPECT_EQ(mio.gpio[0x244 / 4] & 1u, 0u);
  // Pin 78 = 3 x 26 is the first one past bank 2. The lock is held here, so it is the pin range
  // that ends the child.
  EXPECT_EXIT(mio.set_MIO_to_GPIO_output(78), ::testing::ExitedWithCode(20), "");
  EXPECT_EXIT(mio.set_MIO_to_GPIO_input(78), ::testing::ExitedWithCode(20), "");
  mio.unlock();
}

TEST_F(mio_lock_test, pin_routing_listing_names_the_functions)
{
  mio_ctrl mio;
  mio.lock();
  mio.set_MIO_to_GPIO_output(7);
  mio.iou[12] = 0x80;  // SPI0
  mio.iou[13] = 0x01;  // a reserved bit
  testing::internal::CaptureStdout();
  mio.print_MIO_selections();
  std::string out = testing::internal::GetCapturedStdout();
  mio.unlock();
  EXPECT_EQ(out.rfind("\nMIO Register routing:\n", 0), 0u);
  EXPECT_NE(out.find("  MIO_7 :                 GPIO (0x00000000)  Value=0,  OUTPUT, ENABLED \n"),
            std::string::npos);
  EXPECT_NE(out.find("  MIO_12:                 SPI0 (0x00000080)\n"), std::string::npos);
  EXPECT_NE(out.find("  MIO_13:    RESERVED BITS BAD (0x00000001)\n"), std::string::npos);
  EXPECT_NE(out.find("  MIO_77:"), std::string::npos);
}

// A holder killed with the lock leaves the set behind; the next lock waits 10 s, removes it and
// takes the lock. The wait is bounded by an alarm.
TEST_F(mio_lock_test, a_lock_left_by_a_killed_process_is_recovered_after_ten_seconds)
{
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    mio_ctrl holder;
    holder.lock();
    // SIGKILL lets no destructor run, and a semaphore set outlives the process that made it, so
    // the lock stays behind.
    raise(SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(mio_lock_exists());

  mio_ctrl mio;
  // If lock() never returned, SIGALRM would end the test program. The 25 second limit below stays
  // under these 30.
  alarm(30);
  testing::internal::CaptureStdout();
  auto start = std::chrono::steady_clock::now();
  mio.lock();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string out = testing::internal::GetCapturedStdout();
  alarm(0);
  EXPECT_EQ(out,
            "MIO lock busy for 10 seconds -- Assuming it's falsely locked and unlocking it.\n");
  EXPECT_GE(seconds, 10.0);
  EXPECT_LT(seconds, 25.0);
  EXPECT_EQ(mio.lock_count, 1);
  mio.unlock();
  EXPECT_FALSE(mio_lock_exists());
}

}  // namespace
