#pragma once
// Requests from other sites. A page of any site that a lab PC opens may send requests to the
// instrument: its web socket carries the site's Origin, and a name of that site that resolves
// to the instrument (DNS rebinding) arrives as the Host. Both are refused.

#include <string>

// Names besides the machine's own under which browsers reach the instrument, separated by
// blanks (the configuration file's web_host_names); "" for none. Set once at start-up.
extern std::string web_extra_host_names;

// A Host header the instrument answers: an address written as such, "localhost", the machine's
// own name (also with ".local"), or one of the extra names; any port. No Host (not a browser)
// passes.
bool host_allowed(const char* host);

// A web socket upgrade from a page of the instrument itself: no Origin (not a page, a script
// or tool), or an Origin naming the same host and port as the request's Host.
bool origin_allowed(const char* origin, const char* host);

struct lws;

// On the server thread, for an HTTP request (upgrade false) or a web socket upgrade: when the
// request comes from another site, answers 403 with one log line and returns true.
bool refused_as_foreign(lws* wsi, bool upgrade);
