#pragma once
// The control password on the web side: who has logged in (sessions named by a random cookie),
// and the growing delay after wrong passwords. Without a password everybody may take control.

#include <cstdint>
#include <string>

struct lws;

// The configuration file's control_password_hash ("" for none) and watch_needs_password; set
// once at start-up.
extern std::string web_control_password_hash;
extern bool web_watch_needs_password;

constexpr const char* SESSION_COOKIE = "qev_session";
// A session ends with the browser's (the cookie has no expiry) or after this long.
constexpr int64_t SESSION_LIFETIME_US = 12LL * 3600 * 1000000;
constexpr int MAX_SESSIONS = 64;

bool password_required();

// Server thread: the request carries the cookie of a session that has not ended.
bool request_logged_in(lws* wsi);
// Whether a web socket upgrade may control (logged in, or no password); false when it may not
// even watch, so the upgrade is refused.
bool upgrade_allowed(lws* wsi, bool* may_control);
// The verdict of the upgrade just allowed on this server thread, for its established callback.
bool take_upgrade_verdict(lws* wsi);

// A login attempt, right or wrong. The answer to a wrong one is delayed: 1 s after the first,
// doubling with each further one in a row up to 30 s; attempts meanwhile are not checked.
struct login_verdict
{
  bool right;
  int64_t delay_us;     // how long to hold the answer back
  std::string session;  // the new session's token when right
};
login_verdict check_login(const std::string& password, const char* peer);
