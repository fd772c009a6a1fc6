/*
 * Gathers the possible answers to a request path without sending anything, and opens the document
 * when asked to.
 */
#include "web/http_choice.h"

#include <libwebsockets.h>

#include <sys/stat.h>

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
    // With "docs/" as the directory, "/opt/Qev/Documents/a.txt" becomes "docs/a.txt".
    choice.document = documents_directory + choice.cleaned.substr(strlen(DOCUMENTS_PREFIX));
    choice.document_mime = lws_get_mimetype(choice.cleaned.c_str(), nullptr);
  }
  return choice;
}

FILE* open_document(const http_choice& choice, long* length)
{
  if (!choice.in_documents)
    return nullptr;
  FILE* file = fopen(choice.document.c_str(), "rb");
  if (!file)
    return nullptr;
  struct stat status;
  // Checks the opened file itself, not its path again. The position is left at the end, so a
  // reader must seek first.
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) ||
      fseek(file, 0, SEEK_END) != 0 || (*length = ftell(file)) < 0)
  {
    fclose(file);
    return nullptr;
  }
  return file;
}
