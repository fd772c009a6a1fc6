/*
 * Checks how senders and connections find, call and forget each other. connect enters a connection
 * in the sender's list and the sender in the connection's list; a signal then runs through the
 * sender's list and calls the callbacks in the order of connecting until one returns true.
 * Whichever side is destroyed first takes itself out of the other's list, so no pointer to a dead
 * object remains. If one half of such a pair is missing, the removal aborts the program.
 */
#include "toolkit/signals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/abort_message.h"

namespace {

using selection_sender = sending_base_class<selection_changed_event, int>;

// A sender as the widgets build one: some state first, the sending part after.
struct fake_list
{
  int id;
};
// The sending part is not the first base, so its address may differ from that of the whole object.
// The callback reads id through the fake_sender pointer it receives, which works only if the
// pointer was converted back properly.
struct fake_sender : fake_list, selection_sender
{
  explicit fake_sender(int id) : fake_list{id} {}
  bool press(int index, const char* text) { return send_signal({index, text, true}); }
};

struct receiver
{
  std::vector<std::string> calls;
  bool answer = false;
};

using selection_connection = connection<fake_sender, selection_changed_event, receiver, int, int>;

bool record(fake_sender* s, selection_changed_event e, receiver* r, int user, int* result)
{
  // An entry reads id:text:index:user:result. The result is noted before it is raised, so it shows
  // what earlier connections of the same signal left there.
  r->calls.push_back(std::to_string(s->id) + ":" + e.text + ":" + std::to_string(e.index) + ":" +
                     std::to_string(user) + ":" + std::to_string(*result));
  ++*result;
  return r->answer;
}

TEST(Signals, ConnectionsAreCalledInOrderUntilOneReturnsTrue)
{
  fake_sender button(7);
  receiver first, second;
  selection_connection c1(&first, 10, record), c2(&second, 20, record);
  connect(&button, &c1);
  connect(&button, &c2);

  EXPECT_FALSE(button.press(0, "OK"));
  EXPECT_EQ(first.calls, (std::vector<std::string>{"7:OK:0:10:0"}));
  EXPECT_EQ(second.calls, (std::vector<std::string>{"7:OK:0:20:1"}));  // result is shared

  first.answer = true;
  // The first receiver now answers true, which ends the signal before the second is called; its
  // count therefore stays at 1.
  EXPECT_TRUE(button.press(0, "OK"));
  EXPECT_EQ(first.calls.size(), 2u);
  EXPECT_EQ(second.calls.size(), 1u);
}

TEST(Signals, OneConnectionOnThreeSendersSeesWhichSenderCalled)
{
  fake_sender a(1), b(2), c(3);
  receiver menu;
  selection_connection lists(&menu, 5, record);
  for (fake_sender* s : {&a, &b, &c})
    connect(s, &lists);
  c.press(4, "x");
  a.press(1, "y");
  b.press(2, "z");
  // The result is 0 in each entry because a new signal starts with a fresh result, even on the
  // same connection.
  EXPECT_EQ(menu.calls, (std::vector<std::string>{"3:x:4:5:0", "1:y:1:5:0", "2:z:2:5:0"}));
}

TEST(Signals, DeletingTheConnectionFirstLeavesNoEntriesInItsSenders)
{
  fake_sender a(1), b(2);
  receiver r;
  auto* c = new selection_connection(&r, 0, record);
  auto* other = new selection_connection(&r, 1, record);
  connect(&a, c);
  connect(&b, c);
  connect(&a, other);
  delete c;
  EXPECT_EQ(b.connections.head, nullptr);
  ASSERT_NE(a.connections.head, nullptr);
  EXPECT_EQ(a.connections.head->item, other);
  EXPECT_EQ(a.connections.head, a.connections.tail);
  // Only the other connection is left on this sender, which the user value 1 in the log confirms.
  // Sender b has none, so its signal calls nobody.
  a.press(0, "t");
  b.press(0, "t");
  EXPECT_EQ(r.calls, (std::vector<std::string>{"1:t:0:1:0"}));
  delete other;
}

TEST(Signals, DeletingASenderFirstLeavesTheConnectionWithoutIt)
{
  receiver r;
  selection_connection c(&r, 0, record);
  fake_sender keep(1);
  {
    // Destroyed at the end of this block while the connection lives on, so its destructor must
    // remove its entry there.
    fake_sender gone(2);
    connect(&keep, &c);
    connect(&gone, &c);
  }
  ASSERT_NE(c.senders.head, nullptr);
  EXPECT_EQ(c.senders.head, c.senders.tail);
  // The list holds pointers to the sending part, hence the cast before comparing.
  EXPECT_EQ(c.senders.head->item, static_cast<selection_sender*>(&keep));
  keep.press(3, "k");
  EXPECT_EQ(r.calls.size(), 1u);
}

TEST(Signals, ConnectionMissingFromItsSenderAborts)
{
  EXPECT_ABORT_WITH_MESSAGE(
      {
        fake_sender s(1);
        receiver r;
        auto* c = new selection_connection(&r, 0, record);
        connect(&s, c);
        s.connections.clear();  // the sender lost its half of the pair
        delete c;
      },
      "Error in List<T>::remove:  element to remove isn't on list\\.");
}

TEST(Signals, SenderMissingFromItsConnectionAborts)
{
  EXPECT_ABORT_WITH_MESSAGE(
      {
        receiver r;
        selection_connection c(&r, 0, record);
        auto* s = new fake_sender(1);
        connect(s, &c);
        c.senders.clear();
        delete s;
      },
      "Error in List<T>::remove:  element to remove isn't on list\\.");
}

TEST(Signals, NumberSenderPassesDoubleEvents)
{
  struct number_sender : fake_list, sending_base_class<double, int>
  {};
  struct number_receiver
  {
    double last = 0;
  };
  number_sender box;
  box.id = 9;
  number_receiver menu;
  // The lambda captures nothing, so it can serve as a plain function pointer. It adds the sender's
  // id to the event: 2.5 + 9 = 11.5.
  connection<number_sender, double, number_receiver, int, int> c(
      &menu, 0, [](number_sender* s, double v, number_receiver* r, int, int*) {
        r->last = v + s->id;
        return true;
      });
  connect(&box, &c);
  EXPECT_TRUE(box.send_signal(2.5));
  EXPECT_DOUBLE_EQ(menu.last, 11.5);
}

}  // namespace
