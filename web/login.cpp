/*
 * Answers the login form and gathers a posted one, piece by piece, in a fixed table with a row per
 * connection. route_login serves the page or has begin_login claim a row; login_body appends to
 * it, and login_body_done has the password checked. A right one frees the row and redirects with
 * the cookie; a wrong one keeps the row until login_timer sends the refusal. Connections that
 * close early must reach forget_login, or their row stays taken.
 */
#include "web/login.h"

#include <libwebsockets.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "web/access_control.h"

namespace {

// Refused logins hold their row through the delay, so they count too; with all 16 taken, the next
// POST gets a 503.
constexpr int LOGINS = 16;
// Limits the form as sent, where an encoded character such as %21 takes three bytes.
constexpr int BODY_BYTES = 512;

// Logins whose form is arriving or whose refusal waits; server thread only.
struct pending_login
{
  // Null marks a free row.
  lws* wsi = nullptr;
  char body[BODY_BYTES];
  int length = 0;
  bool too_long = false;
};
pending_login logins[LOGINS];

// Called with null it returns a free row, which is how begin_login gets one.
pending_login* find(lws* wsi)
{
  for (pending_login& l : logins)
    if (l.wsi == wsi)
      return &l;
  return nullptr;
}

const char* const PAGE_HEAD =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width\"><title>Qev: log in</title></head>"
    "<body><h1>Qev</h1><p>";
// The field name must stay the one login_body_done looks up, and the action one that is_login_path
// accepts.
const char* const PAGE_TAIL =
    "</p><form method=\"post\" action=\"/login\"><label>Control password "
    "<input type=\"password\" name=\"password\" autocomplete=\"current-password\" autofocus>"
    "</label> <button type=\"submit\">Log in</button></form>"
    "<p><a href=\"/\">Back to the instrument</a></p></body></html>";

// Sends headers and the whole body at once, so no state is left for later callbacks. A null
// `location` or an empty `cookie` leaves that header out.
int answer(lws* wsi, int status, const std::string& body, const char* location,
           const std::string& cookie)
{
  unsigned char buffer[LWS_PRE + 4096];
  unsigned char *start = buffer + LWS_PRE, *p = start, *end = buffer + sizeof buffer - 1;
  auto header = [&](const char* name, const std::string& value) {
    return lws_add_http_header_by_name(wsi, (const unsigned char*)name,
                                       (const unsigned char*)value.c_str(), (int)value.size(), &p,
                                       end) == 0;
  };
  // The form may be served under "/" itself, so no-store matters: a cached copy could still appear
  // there after a successful login.
  bool ok =
      lws_add_http_common_headers(wsi, (unsigned)status, "text/html", body.size(), &p, end) == 0 &&
      header("content-security-policy:",
             "default-src 'none'; form-action 'self'; frame-ancestors 'none'; "
             "base-uri 'none';") &&
      header("x-frame-options:", "deny") && header("cache-control:", "no-store") &&
      header("referrer-policy:", "no-referrer");
  if (ok && location)
    ok = header("location:", location);
  if (ok && !cookie.empty())
    ok = header("set-cookie:", cookie);
  if (!ok || lws_finalize_write_http_header(wsi, start, &p, end))
    return -1;
  // The library writes into the LWS_PRE bytes before the body, so the body is copied behind a gap
  // of that size.
  std::string copy(LWS_PRE, '\0');
  copy += body;
  if (lws_write(wsi, (unsigned char*)copy.data() + LWS_PRE, body.size(), LWS_WRITE_HTTP_FINAL) <
      (int)body.size())
    return -1;
  return lws_http_transaction_completed(wsi) ? -1 : 0;
}

// The form's field, URL-decoded ("+" a blank, %XX a byte).
std::string form_field(const char* body, int length, const char* name)
{
  std::string want = std::string(name) + "=";
  std::string text(body, length);
  size_t at = 0;
  // Compares only at the start of a field, so "oldpassword=" is no match. In "a=1&password=x%21"
  // the search moves from 0 to 4, the value starts at 13 and "x!" is returned.
  while (at < text.size() && text.compare(at, want.size(), want) != 0)
  {
    at = text.find('&', at);
    if (at == std::string::npos)
      return "";
    at++;
  }
  if (at >= text.size())
    return "";
  std::string value;
  for (size_t i = at + want.size(); i < text.size() && text[i] != '&'; i++)
  {
    char c = text[i];
    unsigned hex;
    // A broken escape such as "%zz", or a "%4" at the end, is kept as it stands. Both digits are
    // tested first because sscanf alone would also take a blank or a sign.
    if (c == '+')
      value += ' ';
    else if (c == '%' && i + 2 < text.size() && isxdigit((unsigned char)text[i + 1]) &&
             isxdigit((unsigned char)text[i + 2]) && sscanf(text.c_str() + i + 1, "%2x", &hex) == 1)
    {
      value += (char)hex;
      i += 2;
    }
    else
      value += c;
  }
  return value;
}

int refuse(lws* wsi)
{
  return serve_login_page(wsi, "Wrong password, or too many tries: wait a little.",
                          HTTP_STATUS_FORBIDDEN);
}

}  // namespace

bool is_login_path(const char* uri)
{
  return strcmp(uri, "/login") == 0 || strcmp(uri, "login") == 0;
}

int serve_login_page(lws* wsi, const char* note, int status)
{
  std::string page = std::string(PAGE_HEAD) + note + PAGE_TAIL;
  return answer(wsi, status, page, nullptr, "");
}

namespace {

int begin_login(lws* wsi)
{
  pending_login* l = find(nullptr);
  if (!l)
    return answer(wsi, HTTP_STATUS_SERVICE_UNAVAILABLE, "Too many logins at once; try again.",
                  nullptr, "");
  *l = pending_login{};
  // Claims the row. Nothing is answered yet; the body is still to come through login_body.
  l->wsi = wsi;
  return 0;
}

}  // namespace

int login_body(lws* wsi, const void* in, size_t length)
{
  pending_login* l = find(wsi);
  // No row, for instance because begin_login found the table full: the connection is closed.
  if (!l)
    return -1;
  // With 400 bytes stored, a piece of 200 sets the flag. A later short piece may still be
  // appended, but login_body_done then ignores the whole body.
  if (l->length + length > sizeof l->body)
    l->too_long = true;
  else
  {
    memcpy(l->body + l->length, in, length);
    l->length += (int)length;
  }
  return 0;
}

int login_body_done(lws* wsi)
{
  pending_login* l = find(wsi);
  if (!l)
    return -1;
  char peer[64] = "?";
  lws_get_peer_simple(wsi, peer, sizeof peer);
  // An IPv4 peer of the dual-stack socket, as people write it.
  const char* shown = strncmp(peer, "::ffff:", 7) == 0 ? peer + 7 : peer;
  std::string password = l->too_long ? std::string() : form_field(l->body, l->length, "password");
  // The row may stay taken through the delay, so the password is wiped from it right after it has
  // been read.
  memset(l->body, 0, sizeof l->body);
  login_verdict v = check_login(password, shown);
  std::fill(password.begin(), password.end(), '\0');
  if (v.right)
  {
    l->wsi = nullptr;
    std::string cookie =
        std::string(SESSION_COOKIE) + "=" + v.session + "; HttpOnly; SameSite=Strict; Path=/";
    // Status 303 makes the browser fetch "/" with a GET, so reloading the page does not post the
    // password again.
    return answer(wsi, HTTP_STATUS_SEE_OTHER, "", "/", cookie);
  }
  // The answer waits; the thread does not.
  lws_set_timer_usecs(wsi, v.delay_us);
  return 0;
}

int login_timer(lws* wsi)
{
  pending_login* l = find(wsi);
  if (!l)
    return 0;
  // Freed before the answer, so the row is available again even if sending fails.
  l->wsi = nullptr;
  return refuse(wsi);
}

void forget_login(lws* wsi)
{
  if (pending_login* l = find(wsi))
    l->wsi = nullptr;
}

bool route_login(lws* wsi, const char* uri, int* result)
{
  if (is_login_path(uri))
  {
    *result =
        lws_hdr_total_length(wsi, WSI_TOKEN_POST_URI) > 0
            ? begin_login(wsi)
            : serve_login_page(wsi, "Log in to take control of the instrument.", HTTP_STATUS_OK);
    return true;
  }
  // Where watching needs the password too, the page is the login form until then.
  bool page =
      strcmp(uri, "/") == 0 || strcmp(uri, "/index.html") == 0 || strcmp(uri, "/index.htm") == 0;
  // Only the start page is replaced by the form; other paths return false and go on to the caller.
  if (page && password_required() && web_watch_needs_password && !request_logged_in(wsi))
  {
    *result = serve_login_page(wsi, "Log in to see the instrument.", HTTP_STATUS_OK);
    return true;
  }
  return false;
}
