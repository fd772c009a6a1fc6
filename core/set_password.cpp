// "QevApp -set-password": the control password goes into the configuration file as its hash.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

#include "core/access_settings.h"
#include "util/exit_status.h"
#include "util/password_hash.h"

namespace {

// Prompts and turns echo off only on a terminal, so piped input works without either. The saved
// settings are put back before returning, and a trailing carriage return is dropped so that it
// does not become part of the password.
std::string read_password_line()
{
  bool terminal = isatty(0);
  termios saved{};
  if (terminal)
  {
    printf("New control password (empty: none): ");
    fflush(stdout);
    tcgetattr(0, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~(tcflag_t)ECHO;
    tcsetattr(0, TCSANOW, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (terminal)
  {
    tcsetattr(0, TCSANOW, &saved);
    printf("\n");
  }
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return line;
}

}  // namespace

void set_control_password(const char* path)
{
  std::ifstream in(path);
  if (!in)
  {
    printf("ERROR:  Can't open configuration file \"%s\".\n", path);
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  // The whole file is held in memory, since it is edited as text and its comments and layout must
  // survive.
  std::stringstream whole;
  whole << in.rdbuf();
  std::string text = whole.str();
  std::string password = read_password_line();

  // The setting stands on a line of its own; an old one goes, the new one goes after the board
  // statement (or first).
  static const std::regex old_setting(R"(^[ \t]*control_password_hash[ \t]*"[^"\n]*"[^\n]*\n?)",
                                      std::regex::multiline);
  // Removes every matching line, so repeated settings go too; with an empty password this removal
  // is the whole change.
  text = std::regex_replace(text, old_setting, "");
  if (!password.empty())
  {
    std::string line = "control_password_hash \"" + make_password_hash(password) + "\"\n";
    std::smatch board;
    static const std::regex board_statement(R"(^[ \t]*board[ \t]*"[^"\n]*"[^\n]*\n)",
                                            std::regex::multiline);
    // parse_config_file accepts board only as the first statement, so the new line must not stand
    // ahead of it.
    size_t at = std::regex_search(text, board, board_statement)
                    ? (size_t)(board.position(0) + board.length(0))
                    : 0;
    text.insert(at, line);
  }
  // Written beside the original and then renamed over it: a failed write leaves the configuration
  // file as it was. The inner block closes the stream before the rename.
  std::string temporary = std::string(path) + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << text;
    out.flush();
    if (!out)
    {
      printf("ERROR:  Can't write \"%s\".\n", temporary.c_str());
      exit(EXIT_ENVIRONMENT_FAILURE);
    }
  }
  if (rename(temporary.c_str(), path) != 0)
  {
    printf("ERROR:  Can't replace \"%s\".\n", path);
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  printf(password.empty() ? "Control password removed from \"%s\".\n"
                          : "Control password set in \"%s\".\n",
         path);
  fflush(stdout);
  exit(0);
}
