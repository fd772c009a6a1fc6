#pragma once
// Reading and writing setup files so that a file is always whole: a new text goes to a
// temporary file beside it, is flushed to the disk, and then takes the file's name in one
// rename, so a write cut short by a crash or a power cut leaves the old file or the new one.

#include <string>

enum class file_read_result
{
  read,
  missing,
  failed,  // exists but cannot be read, is no regular file, or is longer than any setup
};

// Opens without waiting (a FIFO or a device under the name would hold the caller for good) and
// reads only a regular file.
file_read_result read_setup_text(const char* path, std::string* text, std::string* error);

// Temporary "<path>.tmp-<pid>-<n>", fsync, rename over path, fsync of the folder.
bool write_file_atomically(const char* path, const std::string& text, std::string* error);

// The flush to the disk that writes use: fsync, or a test's slow card.
extern int (*setup_file_sync)(int fd);

// Renames a file that cannot be used to "<path>.bad-YYYYMMDD-HHMMSS" (with "-2", "-3", ... when
// that name is taken), so nothing is lost and the next start does not meet it again. Of these
// copies the newest SETUP_BAD_COPIES_KEPT stay; older ones go, so damaged starts fill no disk.
constexpr int SETUP_BAD_COPIES_KEPT = 3;
bool set_file_aside(const char* path, std::string* new_path);

// Removes temporaries a write that was cut short left beside path.
void remove_stale_temporaries(const char* path);
