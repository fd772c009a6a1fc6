#pragma once

// Test helpers: run code or a program in a child process and collect its standard output and
// how it ended, so exits, aborts and messages can be checked without ending the test program.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <chrono>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct child_result
{
  std::string output;  // everything written to standard output
  int wait_status = 0;

  bool exited_with(int code) const
  {
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == code;
  }
  bool killed_by(int sig) const { return WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == sig; }
};

inline std::string read_all(int fd)
{
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0)
      text.append(chunk, (size_t)n);
  return text;
}

// Runs body in a forked child whose standard output is captured. A child that returns from
// body exits with status 0; one that runs longer than timeout_seconds is killed by SIGALRM.
inline child_result run_in_child(const std::function<void()>& body, unsigned timeout_seconds = 20)
{
  int fds[2];
  if (pipe(fds) != 0)
    abort();
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0)
  {
    close(fds[0]);
    dup2(fds[1], 1);
    close(fds[1]);
    alarm(timeout_seconds);
    body();
    fflush(stdout);
    _exit(0);
  }
  close(fds[1]);
  child_result result;
  result.output = read_all(fds[0]);
  close(fds[0]);
  waitpid(pid, &result.wait_status, 0);
  return result;
}

// In a child: sets the extra environment and replaces the process with the program.
[[noreturn]] inline void exec_program(const std::vector<std::string>& args,
                                      const std::vector<std::string>& env)
{
  for (const std::string& setting : env)
    putenv(const_cast<char*>(setting.c_str()));
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Runs a program with arguments (argv[0] first) and extra environment settings "NAME=value".
inline child_result run_program(const std::vector<std::string>& args,
                                const std::vector<std::string>& env = {},
                                unsigned timeout_seconds = 20)
{
  return run_in_child([&] { exec_program(args, env); }, timeout_seconds);
}

// Starts a program that does not end by itself, collects its standard output until marker has
// appeared (or timeout_seconds passed), then kills it with SIGKILL.
inline child_result run_program_until(const std::vector<std::string>& args,
                                      const std::vector<std::string>& env,
                                      const std::string& marker, unsigned timeout_seconds = 20)
{
  int fds[2];
  if (pipe(fds) != 0)
    abort();
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0)
  {
    close(fds[0]);
    dup2(fds[1], 1);
    close(fds[1]);
    exec_program(args, env);
  }
  close(fds[1]);
  child_result result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (result.output.find(marker) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
  {
    struct pollfd p = {fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0)
      continue;
    char chunk[4096];
    ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n <= 0)
      break;
    result.output.append(chunk, (size_t)n);
  }
  kill(pid, SIGKILL);
  close(fds[0]);
  waitpid(pid, &result.wait_status, 0);
  return result;
}
