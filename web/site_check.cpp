#include "web/site_check.h"

#include <arpa/inet.h>
#include <strings.h>
#include <unistd.h>

#include <libwebsockets.h>

#include <cstdio>
#include <cstring>

std::string web_extra_host_names;

namespace {

// The name part of a Host value: "[v6]:port" gives what is between the brackets, "name:port"
// the name.
std::string name_of(const std::string& host)
{
  if (!host.empty() && host[0] == '[')
  {
    size_t end = host.find(']');
    return end == std::string::npos ? std::string() : host.substr(1, end - 1);
  }
  size_t colon = host.find(':');
  std::string name = colon == std::string::npos ? host : host.substr(0, colon);
  // A fully qualified name may end in a dot.
  if (!name.empty() && name.back() == '.')
    name.pop_back();
  return name;
}

bool same_name(const std::string& a, const char* b)
{
  return strcasecmp(a.c_str(), b) == 0;
}

bool is_address(const std::string& name)
{
  unsigned char binary[16];
  return inet_pton(AF_INET, name.c_str(), binary) == 1 ||
         inet_pton(AF_INET6, name.c_str(), binary) == 1;
}

bool is_own_name(const std::string& name)
{
  if (same_name(name, "localhost"))
    return true;
  char own[256] = {};
  if (gethostname(own, sizeof own - 1) == 0 && own[0])
  {
    if (same_name(name, own) || same_name(name, (std::string(own) + ".local").c_str()))
      return true;
  }
  const std::string& extra = web_extra_host_names;
  for (size_t start = 0; start < extra.size();)
  {
    size_t end = extra.find_first_of(" \t", start);
    if (end == std::string::npos)
      end = extra.size();
    if (end > start && same_name(name, extra.substr(start, end - start).c_str()))
      return true;
    start = end + 1;
  }
  return false;
}

// "host" and "host:80" are the same place for http.
std::string without_default_port(std::string host, const char* default_port)
{
  std::string suffix = std::string(":") + default_port;
  if (host.size() > suffix.size() &&
      host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0)
    host.resize(host.size() - suffix.size());
  return host;
}

}  // namespace

bool host_allowed(const char* host)
{
  if (!host || !host[0])
    return true;
  std::string name = name_of(host);
  if (name.empty())
    return false;
  return is_address(name) || is_own_name(name);
}

bool origin_allowed(const char* origin, const char* host)
{
  if (!origin || !origin[0])
    return true;
  const char* default_port;
  const char* rest;
  if (strncasecmp(origin, "http://", 7) == 0)
  {
    rest = origin + 7;
    default_port = "80";
  }
  else if (strncasecmp(origin, "https://", 8) == 0)
  {
    rest = origin + 8;
    default_port = "443";
  }
  else
    return false;  // "null" and every other scheme: not a page of ours
  if (!host || !host[0] || !host_allowed(host))
    return false;
  std::string from = without_default_port(rest, default_port);
  std::string to = without_default_port(host, default_port);
  return strcasecmp(from.c_str(), to.c_str()) == 0;
}

bool refused_as_foreign(lws* wsi, bool upgrade)
{
  char host[256] = {}, origin[256] = {};
  // A value too long for the buffer is taken as no match: -1 leaves it empty, so mark it.
  bool host_given = lws_hdr_total_length(wsi, WSI_TOKEN_HOST) > 0;
  bool origin_given = lws_hdr_total_length(wsi, WSI_TOKEN_ORIGIN) > 0;
  bool host_read = lws_hdr_copy(wsi, host, sizeof host, WSI_TOKEN_HOST) >= 0;
  bool origin_read = lws_hdr_copy(wsi, origin, sizeof origin, WSI_TOKEN_ORIGIN) >= 0;
  const char* why = nullptr;
  if (host_given && (!host_read || !host_allowed(host)))
    why = "its Host names another site";
  else if (upgrade && origin_given && (!origin_read || !origin_allowed(origin, host)))
    why = "its Origin is another site";
  if (!why)
    return false;
  // The header values are the peer's: not printed.
  printf("Refused %s because %s.\n", upgrade ? "a web socket" : "an HTTP request", why);
  fflush(stdout);
  lws_return_http_status(wsi, HTTP_STATUS_FORBIDDEN, nullptr);
  return true;
}
