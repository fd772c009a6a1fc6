#pragma once

// Test support: runs one of the built programs with its output in files.

#include "tests/tools/board_owner.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct program_result
{
  int status;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

inline std::string read_text_file(const std::string& path)
{
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Starts the program with standard output and error going to the two files.
inline pid_t start_program(const std::vector<std::string>& args, const std::string& out_path,
                           const std::string& err_path)
{
  fflush(stdout);
  fflush(stderr);
  const pid_t test = getpid();
  pid_t pid = fork();
  if (pid == 0)
  {
    // Never outlive the test, even when it is killed.
    end_with_parent(test);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

inline int wait_program(pid_t pid)
{
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline program_result run_program(const std::vector<std::string>& args)
{
  char out_path[] = "/tmp/qev-test-out-XXXXXX";
  char err_path[] = "/tmp/qev-test-err-XXXXXX";
  close(mkstemp(out_path));
  close(mkstemp(err_path));
  program_result r;
  r.status = wait_program(start_program(args, out_path, err_path));
  r.out = read_text_file(out_path);
  r.err = read_text_file(err_path);
  unlink(out_path);
  unlink(err_path);
  return r;
}
