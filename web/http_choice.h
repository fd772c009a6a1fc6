#pragma once
// What answers an HTTP request, decided before anything is sent: the connectivity probe, a file
// of the table, or a document under the documents directory. The server sends the first of them
// that works and falls back to the start page.

#include <cstdio>
#include <string>

#include "web/http_files.h"

struct http_choice
{
  const char* request;  // the path less one leading '/'; "" and "index.htm" name index.html
  bool no_content;      // the phones' connectivity probe, answered with 204
  const http_file_entry* entry;  // the table file of that path, or null
  const char* mime;              // its type by extension; null when unknown (then it is not served)
  std::string cleaned;           // the request cleaned for the file system
  bool in_documents;             // the cleaned path lies in the documents directory
  std::string document;          // then the file to open: under documents_directory
  const char* directory;         // the documents directory
  std::string relative;          // the document's path below it
  const char* document_mime;     // its type by extension; null when unknown (it is not served)
};

// documents_directory ends in '/'; it stands where the cleaned path has the documents prefix.
http_choice choose_http_answer(const char* uri, const char* documents_directory);

// Opens the chosen document for reading and gives its length; null when there is none or it is
// not a regular file (a folder opens for reading too, but has no length to send). No symbolic
// link below the documents directory is followed: one on the way sets `link` (when given), so
// a link out of the directory reads nothing outside it.
FILE* open_document(const http_choice& choice, long* length, bool* link = nullptr);
