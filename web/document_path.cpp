/*
 * Builds the cleaned path one character at a time, judging each against the last one kept, so
 * "a/../b" comes out as "/a/b", and compares the result with the documents prefix.
 */
#include "web/document_path.h"

#include <cstring>

std::string clean_document_path(const char* request)
{
  std::string out = "/";
  for (size_t i = 0; request[i]; i++)
  {
    char c = request[i];
    char before = out.back();
    bool pass = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '_' || c == ' ' || (c == '/' && before != '/') ||
                (c == '.' && before != '.' && before != '/');
    if (pass)
      out += c;
  }
  return out;
}

bool has_documents_prefix(const std::string& cleaned)
{
  return cleaned.compare(0, strlen(DOCUMENTS_PREFIX), DOCUMENTS_PREFIX) == 0;
}
