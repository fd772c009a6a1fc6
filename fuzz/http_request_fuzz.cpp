// An HTTP request path, as libwebsockets hands it to the server: what answers it. The cleaned
// path must keep every letter, digit, '_' and ' ' of the request and nothing outside the set the
// file system may see, never name "." or ".." or an empty folder, and so never leave the
// documents directory; a document opens exactly when it is one of the regular files of the
// fixture folder fuzz/documents/.

#include "fuzz/fuzz_check.h"
#include "web/document_path.h"
#include "web/http_choice.h"
#include "web/http_files.h"
#include "web_client/embedded_file.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

const char* const documents = QEV_FUZZ_DOCUMENTS;
const char* const regular_files[] = {"manual/manual_001.svg", "pages.svg/page_001.svg",
                                     "read me.html"};

bool kept_as_is(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ' ';
}

size_t count_kept(const std::string& s)
{
  size_t n = 0;
  for (char c : s)
    n += kept_as_is(c);
  return n;
}

bool is_subsequence(const std::string& part, const std::string& whole)
{
  size_t at = 0;
  for (char c : whole)
    if (at < part.size() && part[at] == c)
      at++;
  return at == part.size();
}

void check_cleaned(const std::string& cleaned, const std::string& request)
{
  FUZZ_CHECK(!cleaned.empty() && cleaned[0] == '/');
  FUZZ_CHECK(is_subsequence(cleaned, "/" + request));
  FUZZ_CHECK(count_kept(cleaned) == count_kept(request));
  for (char c : cleaned)
    FUZZ_CHECK(kept_as_is(c) || c == '/' || c == '.');
  FUZZ_CHECK(cleaned.find("//") == std::string::npos);
  FUZZ_CHECK(cleaned.find("/.") == std::string::npos);
  FUZZ_CHECK(cleaned.find("..") == std::string::npos);
}

// The path below the documents directory, folder by folder: no "." or "..", nothing empty but a
// last part after a final '/'.
void check_below_documents(const std::string& relative)
{
  size_t start = 0;
  for (;;)
  {
    size_t slash = relative.find('/', start);
    std::string part = relative.substr(start, slash == std::string::npos ? slash : slash - start);
    FUZZ_CHECK(part != "." && part != "..");
    if (slash == std::string::npos)
      break;
    FUZZ_CHECK(!part.empty());
    start = slash + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // The server gets the path as a C string.
  std::string uri((const char*)data, strnlen((const char*)data, size));
  http_choice choice = choose_http_answer(uri.c_str(), documents);

  std::string request = uri[0] == '/' ? uri.substr(1) : uri;
  if (request.empty() || request == "index.htm")
    request = "index.html";
  FUZZ_CHECK(choice.request == request);
  FUZZ_CHECK(choice.no_content == (request == "generate_204"));

  // The table holds the built-in files only here.
  const char* table_data = nullptr;
  for (int i = 0; i < web_client_files_count && !table_data; i++)
    if (request == web_client_files[i].path)
      table_data = web_client_files[i].data;
  FUZZ_CHECK((choice.entry != nullptr) == (table_data != nullptr));
  if (choice.entry)
  {
    FUZZ_CHECK(choice.entry->path == request && choice.entry->data == table_data);
    // The page, script and pictures always go out with their type; libwebsockets knows no type
    // for some other extensions (.wav), and those files get the start page.
    for (const char* extension : {".html", ".js", ".png", ".ico"})
      if (request.size() > strlen(extension) &&
          request.compare(request.size() - strlen(extension), std::string::npos, extension) == 0)
        FUZZ_CHECK(choice.mime != nullptr);
  }

  check_cleaned(choice.cleaned, request);
  bool prefixed = choice.cleaned.compare(0, strlen(DOCUMENTS_PREFIX), DOCUMENTS_PREFIX) == 0;
  FUZZ_CHECK(choice.in_documents == prefixed);
  long length = -1;
  FILE* file = open_document(choice, &length);
  if (!choice.in_documents)
  {
    FUZZ_CHECK(choice.document.empty() && !file);
    return 0;
  }

  std::string relative = choice.cleaned.substr(strlen(DOCUMENTS_PREFIX));
  FUZZ_CHECK(choice.document == documents + relative);
  check_below_documents(relative);

  bool known = false;
  for (const char* f : regular_files)
    known = known || relative == f;
  FUZZ_CHECK((file != nullptr) == known);
  if (file)
  {
    struct stat status;
    FUZZ_CHECK(stat(choice.document.c_str(), &status) == 0);
    FUZZ_CHECK(length == status.st_size);
    FUZZ_CHECK(choice.document_mime != nullptr);
    fclose(file);
  }
  return 0;
}
