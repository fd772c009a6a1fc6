#pragma once
// Turning a requested URL path into a file path that cannot leave the documents directory.

#include <string>

// The only directory whose files the server reads from disk for a request.
constexpr const char* DOCUMENTS_PREFIX = "/opt/Qev/Documents/";

// '/' followed by the characters of request (given without its leading '/') that may reach the
// file system: letters, digits, '_' and ' '; '/' unless the cleaned path so far ends in '/';
// '.' unless it ends in '.' or '/'. The test looks at what was kept, not at the request, so a
// dropped character between two dots or after a slash cannot smuggle ".." through.
std::string clean_document_path(const char* request);

// True when the cleaned path lies in the documents directory.
bool has_documents_prefix(const std::string& cleaned);
