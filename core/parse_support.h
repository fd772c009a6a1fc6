#pragma once

#include "core/readstream.h"

#include <cstdint>
#include <string>

// Token readers over a readstream. Every error prints its message and the parse-error report
// and ends the program with status 10; there is no recovery.

// Skips blanks, tabs, newlines, carriage returns, // line comments and /* block comments */;
// returns the next significant character without consuming it (-1 at end of file).
int skip_whitespace_and_comments(readstream& rs);

// Consumes keyword when the next characters spell it; otherwise consumes nothing.
bool matchString(readstream& rs, const char* keyword);

// A double-quoted string. Simple form (names): ends at a double quote, no newline, at most 199
// characters. Escaped form (values): a backslash takes the next character literally, the string
// may span lines and hold at most 1999 characters.
std::string readQuotedString(readstream& rs, bool escaped = false);

// Numbers on the current line: blanks and tabs are skipped, nothing else.
int32_t readInt(readstream& rs);
int64_t readLong(readstream& rs);
float readFloat(readstream& rs);

// Shows where the error is (file, line, the text before and after) and exits with status 10.
[[noreturn]] void parse_error(readstream& rs);
