/*
 * Reads a whole setup file into memory, replaces one in a single step, moves an unusable one out
 * of the way and clears leftover temporaries. Everything built here sits in the target's own
 * folder, because rename and link work only within one file system. Failures come back as a result
 * value plus, for reading and writing, a text built from errno. Both the write and the set-aside
 * path end by flushing the folder, so the changed names reach the disk too.
 */
#include "setup_file/setup_file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "setup_file/setup_document.h"

namespace {

// "setup.txt" gives ".", "/setup.txt" gives "/", and "/data/setup.txt" gives "/data".
std::string folder_of(const std::string& path)
{
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path)
{
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Best effort: the new name is already in place when this runs, so a failure here is not reported
// to the caller.
void sync_folder(const std::string& path)
{
  int fd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0)
  {
    setup_file_sync(fd);
    close(fd);
  }
}

// Reads errno, so callers build the text before close() or unlink() can change it.
std::string error_text(const char* what)
{
  return std::string(what) + ": " + strerror(errno);
}

}  // namespace

int (*setup_file_sync)(int fd) = fsync;

file_read_result read_setup_text(const char* path, std::string* text, std::string* error)
{
  text->clear();
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
  {
    // A missing file is an ordinary outcome and leaves *error untouched.
    if (errno == ENOENT)
      return file_read_result::missing;
    *error = error_text("cannot open");
    return file_read_result::failed;
  }
  struct stat s;
  // Checked on the open descriptor, not the path, so the file examined is the one read below.
  if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode))
  {
    *error = "not a regular file";
    close(fd);
    return file_read_result::failed;
  }
  char buffer[65536];
  for (;;)
  {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
    {
      *error = error_text("cannot read");
      close(fd);
      return file_read_result::failed;
    }
    if (n == 0)
      break;
    text->append(buffer, (size_t)n);
    // Tested after each chunk, so memory use stays within one buffer of the limit; on failure
    // *text keeps what was read so far.
    if (text->size() > SETUP_FILE_MAX_BYTES)
    {
      *error = "longer than any setup";
      close(fd);
      return file_read_result::failed;
    }
  }
  close(fd);
  return file_read_result::read;
}

bool write_file_atomically(const char* path, const std::string& text, std::string* error)
{
  // The process id separates programs and the counter separates writes within one, so concurrent
  // writers get different temporaries.
  static std::atomic<unsigned> counter{0};
  std::string temporary = std::string(path) + ".tmp-" + std::to_string(getpid()) + "-" +
                          std::to_string(counter.fetch_add(1));
  // O_EXCL makes a name that already exists an error instead of writing into another file.
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
  {
    *error = error_text("cannot create a temporary file");
    return false;
  }
  size_t done = 0;
  while (done < text.size())
  {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
    {
      *error = error_text("cannot write");
      close(fd);
      unlink(temporary.c_str());
      return false;
    }
    // write() may take only part of the text; the next round continues from here.
    done += (size_t)n;
  }
  // Must come before the rename, or a power cut could leave the final name on a file whose
  // contents never reached the disk.
  if (setup_file_sync(fd) != 0)
  {
    *error = error_text("cannot flush to disk");
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  close(fd);
  if (rename(temporary.c_str(), path) != 0)
  {
    *error = error_text("cannot rename");
    unlink(temporary.c_str());
    return false;
  }
  sync_folder(path);
  return true;
}

namespace {

// Removes all but the newest SETUP_BAD_COPIES_KEPT copies set aside from path, newest by the
// time each was set aside (the link or rename sets its change time; a freed name may be taken
// again, so the names do not tell).
void drop_old_copies(const char* path)
{
  std::string folder = folder_of(path), prefix = base_of(path) + ".bad-";
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return;
  std::vector<std::pair<timespec, std::string>> copies;
  while (dirent* e = readdir(dir))
  {
    struct stat s;
    if (!strncmp(e->d_name, prefix.c_str(), prefix.size()) &&
        fstatat(dirfd(dir), e->d_name, &s, AT_SYMLINK_NOFOLLOW) == 0)
      copies.push_back({s.st_ctim, e->d_name});
  }
  std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) {
    if (a.first.tv_sec != b.first.tv_sec)
      return a.first.tv_sec > b.first.tv_sec;
    return a.first.tv_nsec > b.first.tv_nsec;
  });
  // Sorted newest first, so with five copies indexes 3 and 4 are removed.
  for (size_t i = SETUP_BAD_COPIES_KEPT; i < copies.size(); i++)
    unlinkat(dirfd(dir), copies[i].second.c_str(), 0);
  closedir(dir);
}

bool set_aside_as(const char* path, std::string* new_path)
{
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  char stamp[40];
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
  std::string base = std::string(path) + ".bad-" + stamp;
  // The first try has no suffix, the second ends in "-2", and the last in "-999".
  for (int n = 1; n < 1000; n++)
  {
    std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
    // link() refuses a taken name, where rename() would overwrite it.
    if (link(path, candidate.c_str()) == 0)
    {
      // The new name exists before the old one goes, so the contents are never without a name.
      unlink(path);
      sync_folder(path);
      *new_path = candidate;
      return true;
    }
    if (errno == EEXIST)
      continue;
    // A file system without hard links: a name nobody has is taken by rename.
    struct stat s;
    if (stat(candidate.c_str(), &s) != 0 && errno == ENOENT && rename(path, candidate.c_str()) == 0)
    {
      sync_folder(path);
      *new_path = candidate;
      return true;
    }
    break;
  }
  return false;
}

}  // namespace

bool set_file_aside(const char* path, std::string* new_path)
{
  if (!set_aside_as(path, new_path))
    return false;
  // Pruned only after a successful move, so a failed one costs no older copy.
  drop_old_copies(path);
  return true;
}

// Matches temporaries of any process, including one still being written, so call it before writes
// to path begin.
void remove_stale_temporaries(const char* path)
{
  std::string folder = folder_of(path), prefix = base_of(path) + ".tmp-";
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return;
  while (dirent* e = readdir(dir))
    if (!strncmp(e->d_name, prefix.c_str(), prefix.size()))
      unlinkat(dirfd(dir), e->d_name, 0);
  closedir(dir);
}
