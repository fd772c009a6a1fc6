// One browser session on the web display, as the program runs it: frames of web socket messages
// arrive through the server thread's receive path into the connection's event ring, and main
// loop passes take them through the web display's decoding and gestures into a window tree of
// real widgets (a tabbed menu, a dialog, a keypad, selection lists, the corner areas), then draw
// the frame into the command ring. Both threads' parts run on this one thread, in the order the
// input gives, so every run is the same. After every step the ring indexes must be sound, after
// every main loop pass (only the main loop touches them) the display's state and the window tree,
// and every command the browser would get must be well formed.

#include "core/app_state.h"
#include "app/corner_areas.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/web_socket_session.h"
#include "toolkit/widgets/are_you_sure.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/menu.h"
#include "toolkit/widgets/multiselect.h"
#include "toolkit/widgets/number_box.h"
#include "toolkit/widgets/numeric_entry.h"
#include "web/web_display.h"
#include "web/web_protocol.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// ---- the window tree ----

const axis_scale units[] = {
    {0, "Raw Value", 1, true},
    {0, "Volts", 0.000030517578125, false},
};
double level = 0;

bool keypad_done(void*, const char* text, int)
{
  return text[0] != '9';  // refuses some entries, so the keypad stays open
}

void dialog_choice(void* argument, int index)
{
  // The last choice opens another dialog on the same owner, from inside the choice.
  if (index == 2)
    are_you_sure_show(static_cast<multiwindow*>(argument), "Again?", "No", nullptr, "Yes", nullptr,
                      dialog_choice, argument);
}

void open_dialog(menu_action* entry, int selected, void*)
{
  if (selected == 1)
    are_you_sure_show(entry->get_display(), "Apply the new rate?", "Cancel", "Maybe", "Apply",
                      nullptr, dialog_choice, entry->get_display());
}

void open_keypad(menu_action* entry, int selected, void*)
{
  if (selected == 1)
    new numeric_entry(entry->get_display(), "Level", "Raw", "Volts", nullptr, nullptr, false, false,
                      keypad_done, nullptr);
}

void add_entry(menu_action* entry, int selected, void* argument)
{
  menu* list = static_cast<menu*>(argument);
  if (selected != 1)
    return;
  if (list->child_count >= 6)
  {
    entry->get_display()->beep_entry_rejected();
    return;
  }
  entry->ignore_rest_of_touch();
  list->add_item(new menu("Entry", 0));
  list->select(list->child_count - 1);
}

void remove_entry(menu_action* entry, int selected, void* argument)
{
  menu* list = static_cast<menu*>(argument);
  if (selected != 1 || list->child_count <= 2)
    return;
  entry->ignore_rest_of_touch();
  list->delete_child(list->child_at(list->child_count - 1));
}

void show_widgets(menu_action* entry, int selected, void*)
{
  if (selected != 1)
    return;
  display* d = entry->get_display();
  d->select_pane(0, false);
  d->ignore_rest_of_touch();
}

void build_tree(web_display* d)
{
  // Pane 0: widgets placed by hand, as graph windows are.
  multiselect* sources = new multiselect("Source(s)", 2, 0x2945);
  for (const char* s : {"ADC A", "ADC B", "ADC C", "DAC A Loopback"})
    sources->add_item(s, false, s[0] == 'D');
  select_one* kind = new select_one("Graph Type", 0x2945);
  for (const char* s : {"Time", "Band 1", "Band 2"})
    kind->add_item(s, s[0] == 'T', false);
  number_box* box = new number_box("Trigger Level", &level, units, 2, 0, 35, 20, -32768, 32767, 20,
                                   0xFFFF, 0x2945);
  button* key = new button("Delete", 40, 10, 10, 0xF800, 0x5800, 0, -1);
  window* placed[] = {sources, kind, box, key};
  int x = 150;
  for (window* w : placed)
  {
    w->in_layout = false;
    d->add_to_pane(w, 0);
    w->set_geometry(x, 150, 350, 600);
    x += 400;
  }

  // Pane 1: the menu.
  menu* root = new menu("Main menu", 0);
  menu* list = new menu("Entries", 0);
  list->add_item(new menu_action("Add", add_entry, list));
  list->add_item(new menu_action("Remove", remove_entry, list));
  root->add_item(new menu_action("Widgets", show_widgets, nullptr));
  root->add_item(list);
  root->add_item(new menu_action("Dialog", open_dialog, nullptr));
  root->add_item(new menu_action("Keypad", open_keypad, nullptr));
  d->add_to_pane(root, 1);

  // The corner areas, as on every screen.
  menu_hotspot = new hotspot<display>(d, menu_hotspot_handler, d, true);
  run_hotspot = new hotspot<display>(d, run_hotspot_handler, nullptr, true);
  d->add(run_hotspot);
  d->add(menu_hotspot);
  drawing_mode = false;
  graphs_running = false;
}

// ---- what must hold ----

// The main loop places the corner areas for the display's size before each pass.
void place_corner_areas(display* d)
{
  int side, bottom_y;
  corner_area_geometry(d->width, d->height, &side, &bottom_y);
  run_hotspot->set_geometry(0, bottom_y, side, side);
  menu_hotspot->set_geometry(0, 0, side, side);
}

// dynamic_cast compares type names with strcmp, which libFuzzer's hook follows: per child and
// step that cost more than the drawing. The answer per dynamic type is kept instead.
multiwindow* as_multiwindow(window* w)
{
  static std::vector<std::pair<const std::type_info*, bool>> known;
  const std::type_info* type = &typeid(*w);
  for (const auto& [t, is_multiwindow] : known)
    if (t == type)
      return is_multiwindow ? static_cast<multiwindow*>(w) : nullptr;
  multiwindow* m = dynamic_cast<multiwindow*>(w);
  known.emplace_back(type, m != nullptr);
  return m;
}

void check_tree(multiwindow* w, int depth)
{
  FUZZ_CHECK(depth < 64);
  int count = 0;
  ListElement<window>* previous = nullptr;
  for (ListElement<window>* e = w->children->head; e; e = e->next_element())
  {
    FUZZ_CHECK(e->prev == previous);
    FUZZ_CHECK(e->item && e->item->parent == w);
    if (multiwindow* m = as_multiwindow(e->item))
      check_tree(m, depth + 1);
    previous = e;
    count++;
  }
  FUZZ_CHECK(w->children->tail == previous);
  FUZZ_CHECK(w->child_count == count);
}

bool in_tree(multiwindow* root, window* w)
{
  for (window* up = w; up; up = up->parent)
    if (up == root)
      return true;
  return false;
}

void check_display(web_display* d)
{
  check_tree(d, 0);
  FUZZ_CHECK(d->current_pane >= 0 && d->current_pane < d->pane_count);
  for (ListElement<window>* e = d->capture_list.head; e; e = e->next_element())
    FUZZ_CHECK(in_tree(d, e->item));
  FUZZ_CHECK(d->gesture.state >= MOTION_STATE_NONE && d->gesture.state <= MOTION_STATE_ERROR);
  FUZZ_CHECK(d->buttons <= 7);
}

void send_words(web_session& session, int browser, const std::vector<int32_t>& words, size_t cut)
{
  std::vector<uint8_t> bytes(4 * words.size());
  memcpy(bytes.data(), words.data(), bytes.size());
  // libwebsockets may hand a message over in pieces.
  if (cut > 0 && cut < bytes.size())
    session.receive(browser, bytes.data(), (int)cut, false, false);
  else
    cut = 0;
  session.receive(browser, bytes.data() + cut, (int)(bytes.size() - cut), true, false);
}

// The input, read from the front: one step after another (make_web_socket_seeds.py writes
// the same format).
class step_reader
{
 public:
  step_reader(const uint8_t* data, size_t size) : data(data), size(size) {}
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  int32_t word()
  {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
      v |= (uint32_t)byte() << (8 * i);
    return (int32_t)v;
  }
  int half()
  {
    int low = byte();
    return low | byte() << 8;
  }
  std::vector<uint8_t> bytes(size_t n)
  {
    n = std::min(n, size - at);
    std::vector<uint8_t> out(data + at, data + at + n);
    at += n;
    return out;
  }

 private:
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

const int32_t event_types[] = {
    WS_EVENT_BUTTON_DOWN, WS_EVENT_BUTTON_UP,  WS_EVENT_MOUSE_MOVE, WS_EVENT_WHEEL,
    WS_EVENT_TOUCHSTART,  WS_EVENT_TOUCHEND,   WS_EVENT_TOUCHMOVE,  WS_EVENT_TOUCHCANCEL,
    WS_EVENT_RESIZE,      WS_EVENT_DEBUG_TEXT, WS_EVENT_TEXT_SIZE,  WS_EVENT_GRAPH_COUNT_UPDATE};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  web_session_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  step_reader in(data, size);
  web_session session;
  build_tree(session.display);
  // A page that has opened and told its size, as every session starts.
  session.open_browser();
  send_words(session, 0, {WS_EVENT_RESIZE, 16, 1280, 720}, 0);
  place_corner_areas(session.display);
  session.main_loop_pass();
  session.serve();
  check_display(session.display);
  session.check();

  while (in.more())
  {
    int step = in.byte();
    int browser = step / 10 % FUZZ_BROWSERS;
    switch (step % 10)
    {
      case 0:  // a raw fragment: anything a socket may carry
      {
        int flags = in.byte();
        std::vector<uint8_t> bytes = in.bytes(in.half() % 1101);
        session.receive(browser, bytes.data(), (int)bytes.size(), flags & 1, flags & 2);
        break;
      }
      case 1:
      case 2:
      case 3:  // a message as the client sends it: the length word is right
      {
        int kind = in.byte();
        int32_t type = kind < 240 ? event_types[kind % 12] : in.word();
        std::vector<int32_t> words = {type, 0};
        int fields = in.byte() % 14;
        for (int i = 0; i < fields; i++)
          words.push_back(in.word());
        words[1] = (int32_t)(4 * words.size());
        send_words(session, browser, words, in.byte() % (4 * words.size() + 1));
        break;
      }
      case 4:
      case 5:
        place_corner_areas(session.display);
        session.main_loop_pass();
        check_display(session.display);
        break;
      case 6:
        session.serve();
        break;
      case 7:  // time goes by, in milliseconds
        session.advance_clock(1000 * (int64_t)in.half());
        break;
      case 8:  // another tab opens, or one closes
        if (in.byte() & 1)
          session.open_browser();
        else
          session.close_browser(browser);
        break;
      case 9:  // a browser stops reading, or reads again
        session.set_reading(browser, in.byte() & 1);
        break;
    }
    session.check();
  }
  return 0;
}
