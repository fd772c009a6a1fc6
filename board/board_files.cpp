#include "board/board_files.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool write_board_file(const char* path, const char* text)
{
  // A link is removed itself, never its target.
  unlink(path);
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  FILE* f = fdopen(fd, "w");
  if (!f)
  {
    close(fd);
    return false;
  }
  bool ok = fputs(text, f) >= 0;
  return (fclose(f) == 0) && ok;
}

FILE* open_board_file(const char* path)
{
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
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
