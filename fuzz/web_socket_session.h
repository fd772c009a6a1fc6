#pragma once
// The web display with its server, run on one thread in an order the fuzz input chooses. The
// server thread's part is the real web socket handler, called as libwebsockets calls it; a
// stand-in for the few libwebsockets calls the web code makes (web_socket_session.cpp) plays
// the sockets and checks every command the handler writes as a browser would read it. Time is
// a clock of the session's own: the program's clock readings and sleeps go to it, so a gesture
// held for a second takes no time and every run is the same.

#include <cstdint>

class web_display;

constexpr int FUZZ_BROWSERS = 3;

class web_session
{
 public:
  web_display* display;

  web_session();
  ~web_session();
  web_session(const web_session&) = delete;
  web_session& operator=(const web_session&) = delete;

  // ---- browsers ----
  void open_browser();
  void close_browser(int browser);
  // A fragment of a message from that browser, handed to the web socket handler. While the
  // handler has stopped this browser's input only what libwebsockets already read comes.
  void receive(int browser, const uint8_t* bytes, int length, bool final_fragment,
               bool already_read);
  // Whether the browser takes what is sent to it; one that does not lets its ring fill.
  void set_reading(int browser, bool reading);

  // ---- threads ----
  // The server thread's turn: wake-ups, timers and writeable callbacks, as libwebsockets makes
  // them. It also takes a turn whenever the main thread sleeps.
  void serve();
  // One main loop pass of the web display: input, then the choice of browser and the frame.
  void main_loop_pass();
  void advance_clock(int64_t us);

  // The rings and records agree with what the sockets saw.
  void check();
};

// Once per process, before the first session.
void web_session_init();
