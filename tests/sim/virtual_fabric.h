#pragma once

// Test support: a virtual board of the test's own with a loaded fabric. The board directory is
// made fresh, QEV_BOARD_DIR points at it for as long as the object lives (so the program's own
// classes in the test reach this board), and the destructor stops the fabric and removes the
// directory. The test program owns the fabric (QEV_BOARD_OWNER, for as long as the object lives):
// a test that is killed before its destructor runs leaves no fabric running.
//
// A test program using it defines QEV_BOARD_PROGRAM as the path of qev_board:
//   target_compile_definitions(t PRIVATE QEV_BOARD_PROGRAM="$<TARGET_FILE:qev_board>")
//   add_dependencies(t qev_board)

#include "tests/tools/environment_setting.h"
#include "tests/tools/run_program.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

class virtual_fabric
{
 public:
  std::string dir;
  program_result loaded;  // what "qev_board fabric" said and its status

  // Loads a fabric with the given options of "qev_board fabric"; check loaded.status.
  explicit virtual_fabric(const std::vector<std::string>& options = {}, bool load = true)
  {
    char name[] = "/tmp/qev-board-XXXXXX";
    if (!mkdtemp(name))
      abort();
    dir = name;
    board_setting.set(dir);
    owner_setting.set(std::to_string(getpid()));
    if (load)
      this->load(options);
  }

  ~virtual_fabric()
  {
    stop();
    std::system(("rm -rf '" + dir + "'").c_str());
  }

  // Loads (or reloads) the fabric; returns the status of qev_board.
  int load(const std::vector<std::string>& options)
  {
    std::vector<std::string> args = {QEV_BOARD_PROGRAM, "fabric"};
    args.insert(args.end(), options.begin(), options.end());
    loaded = run_program(args);
    return loaded.status;
  }

  int stop() { return run_program({QEV_BOARD_PROGRAM, "stop"}).status; }

  // Pid of the running fabric, 0 when none.
  int pid() const
  {
    std::string text = read_text_file(dir + "/fabric.pid");
    return atoi(text.c_str());
  }

  virtual_fabric(const virtual_fabric&) = delete;
  virtual_fabric& operator=(const virtual_fabric&) = delete;

 private:
  environment_setting board_setting{"QEV_BOARD_DIR"};
  environment_setting owner_setting{"QEV_BOARD_OWNER"};
};
