// The "http" protocol: files from the built-in table, the phone connectivity probe, and
// documents read from the documents directory, each sent in chunks of at most 1000 bytes.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "web/connection_limit.h"
#include "web/document_path.h"
#include "web/graph_export.h"
#include "web/http_choice.h"
#include "web/http_files.h"
#include "web/peer_reports.h"
#include "web/web_interface.h"

// Ring of the latest body chunks. The count never wraps back with the ring, so entry i lives at i
// % HTTP_WRITE_LOG_SIZE and older entries are overwritten.
http_body_write http_write_log[HTTP_WRITE_LOG_SIZE];
std::atomic<int> http_write_count{0};

namespace {

// Also fixes the size of send_chunk's buffer. A body of 2500 bytes goes out as 1000, 1000 and 500,
// one chunk per writeable callback.
constexpr int HTTP_CHUNK_BYTES = 1000;

// While a graph export waits for the main thread, `offset` is -1 and `file_length` holds its
// slot; its answer is then sent as a file held in memory.
struct http_request_state
{
  // Borrowed from the file table, never freed here. When set, send_chunk uses it and does not look
  // at `file`.
  const http_file_entry* entry;
  // Owned by this state once stored; close_file releases it. With `entry` and `file` both null the
  // answer has no body.
  FILE* file;
  int64_t file_length;
  // Bytes of the body already sent. Reaching the full length means that the next writeable
  // callback ends the connection.
  int64_t offset;
};
constexpr int64_t EXPORT_WAITING = -1;
// Two pointers and two 64-bit numbers make 32 bytes where a pointer takes 8; a build with 4-byte
// pointers stops here.
static_assert(sizeof(http_request_state) == 32);

struct security_header
{
  const char* name;
  const char* value;
};

// default-src 'none' blocks whatever no other directive allows, so a page that starts to load
// style sheets or fonts, say, needs a new directive here. Names carry their colon because the
// library writes them as given.
const security_header security_headers[] = {
    {"content-security-policy:",
     "default-src 'none'; img-src 'self' data: ; manifest-src 'self'; script-src 'self'; "
     "connect-src 'self' ws: wss: ; "
     "frame-ancestors 'none'; base-uri 'none';"},
    {"referrer-policy:", "no-referrer"},
    {"x-content-type-options:", "nosniff"},
    {"x-frame-options:", "deny"},
    {"x-xss-protection:", "1; mode=block"},
};

// True means success, the reverse of the library call, which returns nonzero when the header does
// not fit. `p` moves past what was written, so calls can be chained on one buffer.
bool add_header(lws* wsi, const char* name, const char* value, unsigned char** p,
                unsigned char* end)
{
  return lws_add_http_header_by_name(wsi, (const unsigned char*)name, (const unsigned char*)value,
                                     (int)strlen(value), p, end) == 0;
}

// Clearing the pointer makes a second call harmless; an error path and the later close callback
// may both come here.
void close_file(http_request_state* state)
{
  if (state->file)
    fclose(state->file);
  state->file = nullptr;
}

// Headers of a table file; false when the file is not there, has no known type, or a header
// does not fit.
bool serve_table_file(lws* wsi, http_request_state* state, const http_file_entry* entry,
                      const char* mime)
{
  if (!entry)
    return false;
  if (!mime)
  {
    printf("ERROR:  Can't get mime type for file \"%s\".", entry->path);
    fflush(stdout);
    return false;
  }
  printf("Serving HTTP file \"%s\" with type \"%s\".\n", entry->path, mime);
  // The library needs LWS_PRE writable bytes in front of what it sends, so the headers start after
  // that gap.
  unsigned char buffer[LWS_PRE + 2048];
  unsigned char *start = buffer + LWS_PRE, *p = start, *end = buffer + sizeof buffer - 1;
  if (lws_add_http_common_headers(wsi, HTTP_STATUS_OK, mime, entry->length, &p, end))
    return false;
  for (const security_header& h : security_headers)
    if (!add_header(wsi, h.name, h.value, &p, end))
      return false;
  if (lws_finalize_write_http_header(wsi, start, &p, end))
    return false;
  // A connection can carry several requests. A file left from the one before is released before
  // the state describes the new answer.
  close_file(state);
  state->entry = entry;
  state->offset = 0;
  // Only the headers have gone out; the body follows from send_chunk once the connection can take
  // more.
  lws_callback_on_writable(wsi);
  return true;
}

// Leaves `entry` and `file` null, by which send_chunk knows to finish with an empty write instead
// of a chunk.
int serve_no_content(lws* wsi, http_request_state* state)
{
  unsigned char buffer[LWS_PRE + 1024];
  unsigned char *start = buffer + LWS_PRE, *p = start, *end = buffer + sizeof buffer - 1;
  char date[64];
  time_t now = time(nullptr);
  tm utc;
  gmtime_r(&now, &utc);
  strftime(date, sizeof date, "%a, %d %b %Y %T GMT", &utc);
  if (lws_add_http_header_status(wsi, 204, &p, end) ||
      !add_header(wsi, "Content-Length:", "0", &p, end) ||
      !add_header(wsi, "Date:", date, &p, end) ||
      lws_finalize_write_http_header(wsi, start, &p, end))
    return -1;
  close_file(state);
  state->entry = nullptr;
  state->offset = 0;
  lws_callback_on_writable(wsi);
  return 0;
}

// Makes the choice afresh for "index.html" and sends it with status 200, so a mistyped path shows
// the client's start page. If that cannot be served either, -1 closes the connection.
int serve_index_instead(lws* wsi, http_request_state* state)
{
  http_choice index = choose_http_answer("index.html", web_interface::documents_directory);
  if (!serve_table_file(wsi, state, index.entry, index.mime))
    return -1;
  printf("Served \"index.html\" instead.\n");
  fflush(stdout);
  return 0;
}

// Text made here, sent as a file: the send path reads it in chunks like any other.
int serve_text(lws* wsi, http_request_state* state, int status, const char* mime,
               const std::string& text, const char* disposition)
{
  // One byte more than the text: a memory stream keeps its last byte for a terminating zero.
  FILE* file = fmemopen(nullptr, text.size() + 1, "w+");
  if (!file)
    return -1;
  // The flush moves the text from the stream's buffer into its memory and shows a failure now,
  // before any header has promised the length.
  if (fwrite(text.data(), 1, text.size(), file) != text.size() || fflush(file) != 0 ||
      fseek(file, 0, SEEK_SET) != 0)
  {
    fclose(file);
    return -1;
  }
  unsigned char buffer[LWS_PRE + 2048];
  unsigned char *start = buffer + LWS_PRE, *p = start, *end = buffer + sizeof buffer - 1;
  // After the first failure the remaining headers are skipped, and the single exit below closes
  // the stream, which the state does not own yet.
  bool failed = lws_add_http_common_headers(wsi, (unsigned)status, mime, text.size(), &p, end);
  for (const security_header& h : security_headers)
    failed = failed || !add_header(wsi, h.name, h.value, &p, end);
  if (disposition)
    failed = failed || !add_header(wsi, "content-disposition:", disposition, &p, end);
  if (failed || lws_finalize_write_http_header(wsi, start, &p, end))
  {
    fclose(file);
    return -1;
  }
  // From here the state owns the new stream. Until this point each failure has to close it locally
  // and leaves the state as it was.
  close_file(state);
  state->entry = nullptr;
  state->file = file;
  state->file_length = (int64_t)text.size();
  state->offset = 0;
  lws_callback_on_writable(wsi);
  return 0;
}

int serve_document(lws* wsi, http_request_state* state, const http_choice& choice)
{
  const char* request = choice.request;
  const std::string& cleaned = choice.cleaned;
  if (!choice.in_documents)
  {
    // The request is the peer's text, so it is escaped before it reaches the log.
    printf("Error for HTTP request of unhandled file \"%s\"!\n", escaped_for_log(request).c_str());
    printf("   Requested file doesn't have the correct prefix \"%s\"\n", DOCUMENTS_PREFIX + 1);
    fflush(stdout);
    return serve_index_instead(wsi, state);
  }
  long length = 0;
  bool link = false;
  FILE* file = open_document(choice, &length, &link);
  if (!file)
  {
    printf("Error for HTTP request of unhandled file \"%s\"!\n", escaped_for_log(request).c_str());
    printf("   Can't open file \"%s\".\n", cleaned.c_str());
    fflush(stdout);
    // A link is not followed; answered as what it is, a path that serves nothing.
    if (link)
      return serve_text(wsi, state, HTTP_STATUS_NOT_FOUND, "text/plain",
                        "Not found: documents are served only as files inside the documents "
                        "folder, not through links.\n",
                        nullptr);
    return serve_index_instead(wsi, state);
  }
  const char* mime = choice.document_mime;
  // An unknown type ends the connection, unlike a missing file, which gets the index page. The
  // file is still local here and must be closed by hand.
  if (!mime)
  {
    printf("ERROR:  Can't get mime type for file \"%s\".", cleaned.c_str() + 1);
    fflush(stdout);
    fclose(file);
    return -1;
  }
  printf("Serving HTTP file \"%s\" with type \"%s\" and length %ld.\n", cleaned.c_str() + 1, mime,
         length);
  unsigned char buffer[LWS_PRE + 1024];
  unsigned char *start = buffer + LWS_PRE, *p = start, *end = buffer + sizeof buffer - 1;
  if (lws_add_http_common_headers(wsi, HTTP_STATUS_OK, mime, length, &p, end) ||
      lws_finalize_write_http_header(wsi, start, &p, end))
  {
    fclose(file);
    return -1;
  }
  close_file(state);
  state->file = file;
  state->file_length = length;
  state->entry = nullptr;
  state->offset = 0;
  lws_callback_on_writable(wsi);
  return 0;
}

int serve_export_not_found(lws* wsi, http_request_state* state, const char* request)
{
  printf("No graph to export for HTTP request \"%s\".\n", escaped_for_log(request).c_str());
  fflush(stdout);
  return serve_text(wsi, state, HTTP_STATUS_NOT_FOUND, "text/plain",
                    "Not found: graphs are exported as /export/graph/N.csv for Graph N while "
                    "the graphs are shown.\n",
                    nullptr);
}

// A graph export: its request waits in a slot for the main thread's copy of the graph.
int request_export(lws* wsi, http_request_state* state, const char* request)
{
  int number;
  parse_export_path(request, &number);
  // The path has the form of an export, which handle_request has already found, but holds no
  // usable graph number.
  if (number < 0)
    return serve_export_not_found(wsi, state, request);
  // The connection is stored as the slot's owner, so that the wake-up in callback_http can find it
  // again.
  int slot = post_export_request(number, wsi);
  if (slot < 0)
    return serve_text(wsi, state, HTTP_STATUS_SERVICE_UNAVAILABLE, "text/plain",
                      "Too many exports at once; try again.\n", nullptr);
  close_file(state);
  state->entry = nullptr;
  // Slot and marker belong together: send_export and forget_export read `file_length` as a slot
  // only while `offset` is -1. No header is sent and no writeable callback requested yet, since
  // the status depends on the answer.
  state->file_length = slot;
  state->offset = EXPORT_WAITING;
  return 0;
}

// The main thread has answered (or a writeable callback came early: then nothing yet).
int send_export(lws* wsi, http_request_state* state)
{
  export_table* table = nullptr;
  int number = -1;
  // Without an answer the state stays as it is, and a later writeable callback tries again.
  if (!take_export_answer((int)state->file_length, &table, &number))
    return 0;
  // The answer has been taken, so the marker goes before anything can fail; otherwise
  // forget_export would later abandon a slot this request no longer holds.
  state->offset = 0;
  state->file_length = 0;
  char request[64];
  // The state keeps no request text, so the path for the log line is rebuilt from the number.
  snprintf(request, sizeof request, "export/graph/%d.csv", number);
  if (!table)
    return serve_export_not_found(wsi, state, request);
  // The table is this function's to delete. The text is made and the log line has read the counts
  // before that happens.
  std::string csv = export_csv(*table);
  printf("Serving export of Graph %d: %d points of %d curves.\n", number, table->rows,
         table->columns);
  fflush(stdout);
  delete table;
  char disposition[80];
  snprintf(disposition, sizeof disposition, "attachment; filename=\"graph_%d.csv\"", number);
  return serve_text(wsi, state, HTTP_STATUS_OK, "text/csv", csv, disposition);
}

// Runs before each new request and when the connection ends. A slot left behind would still name
// this connection as owner, and the wake-up could then use a connection that is gone.
void forget_export(http_request_state* state)
{
  if (state->offset == EXPORT_WAITING)
    abandon_export_request((int)state->file_length);
  state->offset = 0;
  state->file_length = 0;
}

// Tries the cases in order: export, empty answer, built-in file, document. The first match
// answers, so a table file hides a document chosen by the same path.
int handle_request(lws* wsi, http_request_state* state, const char* uri)
{
  forget_export(state);
  int number;
  const char* request = uri[0] == '/' ? uri + 1 : uri;
  if (parse_export_path(request, &number))
    return request_export(wsi, state, request);
  http_choice choice = choose_http_answer(uri, web_interface::documents_directory);
  if (choice.no_content)
    return serve_no_content(wsi, state);
  if (serve_table_file(wsi, state, choice.entry, choice.mime))
    return 0;
  return serve_document(wsi, state, choice);
}

// Sends at most one chunk per call and asks to be called again. A result of -1 makes the library
// close the connection.
int send_chunk(lws* wsi, http_request_state* state)
{
  unsigned char buffer[LWS_PRE + HTTP_CHUNK_BYTES];
  unsigned char* chunk = buffer + LWS_PRE;
  int64_t total;
  int64_t n;
  if (state->entry)
  {
    total = state->entry->length;
    if (state->offset == total)
      return -1;
    n = total - state->offset < HTTP_CHUNK_BYTES ? total - state->offset : HTTP_CHUNK_BYTES;
    memcpy(chunk, state->entry->data + state->offset, n);
  }
  else if (state->file)
  {
    total = state->file_length;
    if (state->offset == total)
    {
      close_file(state);
      return -1;
    }
    int64_t want =
        total - state->offset < HTTP_CHUNK_BYTES ? total - state->offset : HTTP_CHUNK_BYTES;
    n = 0;
    // Seeks for each chunk, so `offset` alone decides the position. A short read is fine, because
    // `offset` advances by the bytes really read.
    if (fseek(state->file, state->offset, SEEK_SET) == 0)
      n = (int64_t)fread(chunk, 1, want, state->file);
    // Reading nothing before the promised length, for instance because the file has shrunk, cannot
    // be repaired after the headers; closing tells the client that the body is incomplete.
    if (n <= 0)
    {
      printf("Error reading bytes from HTTP file.\n");
      close_file(state);
      return -1;
    }
  }
  else
  {
    if (lws_write(wsi, chunk, 0, LWS_WRITE_HTTP_FINAL) < 0)
      return -1;
    return lws_http_transaction_completed(wsi) ? -1 : 0;
  }

  // With 2500 bytes, offset 2000 and n 500 this is true, and the final flag tells the library that
  // the body is complete.
  bool last = state->offset + n >= total;
  int written = lws_write(wsi, chunk, n, last ? LWS_WRITE_HTTP_FINAL : LWS_WRITE_HTTP);
  // The entry is filled before the count is raised with release order, so a thread that loads the
  // count with acquire order finds it written. A chunk is logged even if its write failed.
  int index = http_write_count.load(std::memory_order_relaxed);
  http_write_log[index % HTTP_WRITE_LOG_SIZE] = {(int32_t)n, last};
  http_write_count.store(index + 1, std::memory_order_release);
  if (written < n)
  {
    close_file(state);
    return -1;
  }
  state->offset += n;
  // After the last chunk the next writeable callback closes the connection (and the file)
  // unless a new request on it has reset the state.
  if (last && lws_http_transaction_completed(wsi))
  {
    close_file(state);
    return -1;
  }
  lws_callback_on_writable(wsi);
  return 0;
}

}  // namespace

int callback_http(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len)
{
  // Every accepted connection passes here first, web sockets included (user data is the
  // library's then).
  if (reason == LWS_CALLBACK_FILTER_NETWORK_CONNECTION)
    return refuse_connection((int)(intptr_t)in) ? 1 : 0;
  auto* state = static_cast<http_request_state*>(user);
  switch (reason)
  {
    case LWS_CALLBACK_HTTP:
      if (!state)
        return -1;
      return handle_request(wsi, state, static_cast<const char*>(in)) < 0 ? -1 : 0;
    case LWS_CALLBACK_HTTP_WRITEABLE:
      if (!state)
        return -1;
      // Must come before send_chunk: a waiting request has neither `entry` nor `file`, and would
      // be finished there with an empty body.
      if (state->offset == EXPORT_WAITING)
        return send_export(wsi, state) < 0 ? -1 : 0;
      return send_chunk(wsi, state);
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
    {
      // Woken by the main thread: exports it has answered go out.
      void* owners[EXPORT_SLOTS];
      // This event belongs to no single request, so the connections come from the slots. They are
      // only asked for a writeable callback, in which send_export collects the answer.
      int n = answered_export_owners(owners);
      for (int i = 0; i < n; i++)
        lws_callback_on_writable(static_cast<lws*>(owners[i]));
      return 0;
    }
    case LWS_CALLBACK_CLOSED_HTTP:
    case LWS_CALLBACK_HTTP_DROP_PROTOCOL:
      if (state)
      {
        // Both closing reasons may come for one connection; the two calls reset what they release,
        // so repeating them does nothing.
        forget_export(state);
        close_file(state);
      }
      return 0;
    default:
      return lws_callback_http_dummy(wsi, reason, user, in, len);
  }
}
