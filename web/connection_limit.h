#pragma once
// How many connections the web server keeps open at once. Every TCP connection costs a
// descriptor, and a program out of descriptors cannot open a device or a file any more, so a
// flood of connections is refused well below the process's descriptor limit; and every web
// socket costs a connection record, so those are bounded on their own.

#include <cstdint>

// Descriptors below this number may hold a connection: the descriptor limit less a reserve
// for the program's own files, devices and threads (a quarter of it, at least 256).
int connection_descriptor_bound();
// The same for a given descriptor limit.
int connection_descriptor_bound_for(int64_t descriptor_limit);

// Web sockets kept at once; a browser beyond them is closed as soon as its socket opens.
constexpr int WEB_SOCKETS_MAX = 256;

// Server thread, for each accepted connection: true when it must be closed at once. Refusals
// are reported once when they begin and then at most every 10 s, with their count.
bool refuse_connection(int descriptor);
// Server thread, for each web socket opened with `open` web sockets already kept.
bool refuse_web_socket(int open);
