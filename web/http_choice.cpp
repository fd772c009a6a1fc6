/*
 * Works out what could answer a request, and opens the document if there is one.
 * choose_http_answer fills in the candidates without choosing between them or opening a file.
 * open_document then walks the relative path one folder at a time, holding one descriptor and
 * trading it for the next.
 */
#include "web/http_choice.h"

#include <libwebsockets.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "web/document_path.h"

http_choice choose_http_answer(const char* uri, const char* documents_directory)
{
  http_choice choice{};
  const char* request = uri[0] == '/' ? uri + 1 : uri;
  if (request[0] == 0 || strcmp(request, "index.htm") == 0)
    request = "index.html";
  // Points into uri or at a literal, so uri must outlive the choice.
  choice.request = request;
  choice.no_content = strcmp(request, "generate_204") == 0;
  choice.entry = find_http_file(request);
  if (choice.entry)
    choice.mime = lws_get_mimetype(choice.entry->path, nullptr);
  choice.cleaned = clean_document_path(request);
  choice.in_documents = has_documents_prefix(choice.cleaned);
  if (choice.in_documents)
  {
    choice.directory = documents_directory;
    // For the request opt/Qev/Documents/a/b.txt this leaves a/b.txt.
    choice.relative = choice.cleaned.substr(strlen(DOCUMENTS_PREFIX));
    choice.document = documents_directory + choice.relative;
    choice.document_mime = lws_get_mimetype(choice.cleaned.c_str(), nullptr);
  }
  return choice;
}

FILE* open_document(const http_choice& choice, long* length, bool* link)
{
  if (link)
    *link = false;
  if (!choice.in_documents)
    return nullptr;
  // Component by component from the directory itself (which may be reached through links),
  // none of them followed if it is a link; a FIFO would block a plain open.
  int fd = open(choice.directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t start = 0;
  while (fd >= 0)
  {
    size_t end = choice.relative.find('/', start);
    bool last = end == std::string::npos;
    std::string name = choice.relative.substr(start, last ? std::string::npos : end - start);
    if (name.empty())
    {
      // A path ending in '/' names a folder, and a folder is not sent.
      close(fd);
      return nullptr;
    }
    int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY);
    int next = openat(fd, name.c_str(), flags);
    // With O_DIRECTORY a link can fail as ENOTDIR, just like a plain file in a folder's place, so
    // fstatat tells the two apart.
    if (next < 0 && link && (errno == ELOOP || errno == ENOTDIR))
    {
      struct stat status;
      *link =
          fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
    }
    close(fd);
    fd = next;
    if (last)
      break;
    start = end + 1;
  }
  if (fd < 0)
    return nullptr;
  struct stat status;
  // Checked on the open descriptor, so the file tested is the one returned even if the name
  // changes meanwhile.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
  {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (!file)
  {
    close(fd);
    return nullptr;
  }
  // From here on fclose also closes the descriptor. The file is left positioned at its end, so the
  // caller must seek back before reading.
  if (fseek(file, 0, SEEK_END) != 0 || (*length = ftell(file)) < 0)
  {
    fclose(file);
    return nullptr;
  }
  return file;
}
