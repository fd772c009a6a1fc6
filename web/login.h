#pragma once
// The login page of the control password, on the server thread: GET /login shows the form, a
// POST of it checks the password, answers a wrong one late and a right one with the session
// cookie (HttpOnly, SameSite=Strict, no expiry: it ends with the browser's session).

#include <cstddef>

struct lws;

bool is_login_path(const char* uri);
// The form with `note` above it (a line of our own, never the peer's).
int serve_login_page(lws* wsi, const char* note, int status);
// A request the login answers: the form, a POST of it (its body follows in pieces), or the
// start page where watching needs the password. True when it did; *result is the callback's.
bool route_login(lws* wsi, const char* uri, int* result);
int login_body(lws* wsi, const void* in, size_t length);
int login_body_done(lws* wsi);
// The delay of a refused password has run out.
int login_timer(lws* wsi);
// The connection closed.
void forget_login(lws* wsi);
