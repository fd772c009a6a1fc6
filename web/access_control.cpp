/*
 * Decides who may watch and who may control over the web. A right password creates a session whose
 * token later requests present as a cookie; an upgrade request is judged by that cookie, and the
 * verdict is kept until the connection collects it. Wrong passwords lengthen a delay shared by all
 * peers. The state is unguarded and belongs to the server thread.
 */
#include "web/access_control.h"

#include <libwebsockets.h>
#include <sys/random.h>

#include <cstdio>
#include <cstring>

#include "util/password_hash.h"
#include "util/time_of_day.h"

// Empty means that no password is set, and then everyone may control.
std::string web_control_password_hash;
bool web_watch_needs_password = false;

namespace {

constexpr int64_t FIRST_DELAY_US = 1000000;
constexpr int64_t LONGEST_DELAY_US = 30000000;
constexpr int TOKEN_BYTES = 16;

// Server thread only.
struct session
{
  // An empty token marks a free entry. Expired entries stay in place, refused by their age, until
  // they are overwritten.
  char token[2 * TOKEN_BYTES + 1];
  int64_t started_us;
};
session sessions[MAX_SESSIONS];
int failures_in_a_row = 0;
int64_t next_check_us = 0;

struct upgrade_verdict
{
  lws* wsi = nullptr;
  bool may_control = false;
};
// Holds one verdict only, so a further upgrade request replaces one not yet collected.
upgrade_verdict last_upgrade;

std::string new_token()
{
  unsigned char bytes[TOKEN_BYTES];
  if (getrandom(bytes, sizeof bytes, 0) != (ssize_t)sizeof bytes)
    return "";
  char text[2 * TOKEN_BYTES + 1];
  for (int i = 0; i < TOKEN_BYTES; i++)
    snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  return text;
}

bool known_session(const char* token)
{
  int64_t now = time_of_day_us();
  for (session& s : sessions)
    if (s.token[0] && now - s.started_us < SESSION_LIFETIME_US &&
        strlen(token) == 2 * TOKEN_BYTES && memcmp(s.token, token, 2 * TOKEN_BYTES) == 0)
      return true;
  return false;
}

void keep_session(const std::string& token)
{
  // A free entry, or the oldest one gives way.
  session* slot = &sessions[0];
  for (session& s : sessions)
  {
    if (!s.token[0])
    {
      slot = &s;
      break;
    }
    if (s.started_us < slot->started_us)
      slot = &s;
  }
  snprintf(slot->token, sizeof slot->token, "%s", token.c_str());
  slot->started_us = time_of_day_us();
}

}  // namespace

bool password_required()
{
  return !web_control_password_hash.empty();
}

bool request_logged_in(lws* wsi)
{
  char token[2 * TOKEN_BYTES + 8] = {};
  size_t size = sizeof token;
  if (lws_http_cookie_get(wsi, SESSION_COOKIE, token, &size) != 0)
    return false;
  return known_session(token);
}

// Returns whether the connection may open at all; may_control can be false while it does, which
// leaves a viewer who only watches.
bool upgrade_allowed(lws* wsi, bool* may_control)
{
  *may_control = !password_required() || request_logged_in(wsi);
  last_upgrade = {wsi, *may_control};
  return *may_control || !web_watch_needs_password;
}

bool take_upgrade_verdict(lws* wsi)
{
  // With no verdict for this connection, control is granted only if no password is set. Clearing
  // it afterwards keeps a later connection with the same pointer from inheriting it.
  bool verdict = last_upgrade.wsi == wsi ? last_upgrade.may_control : !password_required();
  last_upgrade = {};
  return verdict;
}

login_verdict check_login(const std::string& password, const char* peer)
{
  int64_t now = time_of_day_us();
  login_verdict v{false, 0, ""};
  // While a delay runs nothing is checked: guessing costs the time, not the server's work.
  if (now >= next_check_us && password_matches(password, web_control_password_hash))
  {
    failures_in_a_row = 0;
    v.right = true;
    v.session = new_token();
    keep_session(v.session);
    printf("Control password accepted from %s.\n", peer);
    fflush(stdout);
    return v;
  }
  if (failures_in_a_row < 30)
    failures_in_a_row++;
  // Doubles with each failure in a row: 1, 2, 4, 8, 16 s, then 32 s cut to 30. The shift stops at
  // 5, so a long run of failures cannot overflow it. The caller gets the delay in the verdict;
  // nothing waits here.
  int64_t delay = FIRST_DELAY_US << (failures_in_a_row - 1 < 5 ? failures_in_a_row - 1 : 5);
  if (delay > LONGEST_DELAY_US)
    delay = LONGEST_DELAY_US;
  next_check_us = now + delay;
  v.delay_us = delay;
  printf("Control password refused from %s (%d in a row); answered after %lld ms.\n", peer,
         failures_in_a_row, (long long)(delay / 1000));
  fflush(stdout);
  return v;
}
