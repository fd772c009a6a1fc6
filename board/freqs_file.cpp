/*
 * Passes the configured rates on through a small text file, which the writer replaces with a new
 * one each time and the reader checks after opening.
 */
#include "board/freqs_file.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void delete_freqs_file()
{
  unlink(freqs_file_path());
}

bool write_freqs_file(double adc_mhz, double dac_mhz)
{
  // O_EXCL fails on an existing name, so the old file must go first.
  unlink(freqs_file_path());
  int fd = open(freqs_file_path(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  FILE* f = fdopen(fd, "w");
  if (!f)
  {
    close(fd);
    return false;
  }
  bool ok = fprintf(f, "ADC %1.6f GHz\nDAC %1.6f GHz\n", (float)(adc_mhz / 1000.0),
                    (float)(dac_mhz / 1000.0)) > 0;
  // The close counts too, because buffered text may reach the file only here.
  return (fclose(f) == 0) && ok;
}

FILE* open_freqs_file()
{
  int fd = open(freqs_file_path(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat st;
  // Checked on the open descriptor, so the file examined is the one read; root's files pass too.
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

bool read_freqs_line(FILE* f, char* line, int size)
{
  if (!fgets(line, size, f))
    return false;
  line[strcspn(line, "\r\n")] = 0;
  return true;
}
