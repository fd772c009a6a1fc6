#include "board/board_files.h"

#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool write_board_file(const char* path, const char* text)
{
  // Written beside it and renamed over it, so a reader finds the old text or the new one, never
  // a part. Neither name's link is followed: a link is removed or replaced itself.
  const std::string fresh = std::string(path) + ".new";
  unlink(fresh.c_str());
  int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  FILE* f = fdopen(fd, "w");
  if (!f)
  {
    close(fd);
    unlink(fresh.c_str());
    return false;
  }
  bool ok = fputs(text, f) >= 0;
  ok = (fclose(f) == 0) && ok && rename(fresh.c_str(), path) == 0;
  if (!ok)
    unlink(fresh.c_str());
  return ok;
}

FILE* open_board_file(const char* path)
{
  // Without waiting: a FIFO planted under the name would hold the open until someone writes.
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_uid != geteuid() && st.st_uid != 0))
  {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, "r");
  if (!f)
    close(fd);
  return f;
}

bool read_board_file_line(FILE* f, char* line, int size)
{
  if (!fgets(line, size, f))
    return false;
  line[strcspn(line, "\r\n")] = 0;
  return true;
}
