#pragma once
// Typed signals: a sender tells its connections that its selection or value
// changed. Receivers own their connections; neither side owns the other, and
// whichever dies first unhooks itself from the other.

#include <cstdint>

#include "toolkit/list.h"

struct selection_changed_event
{
  int32_t index;     // item number, 0 for a button
  const char* text;  // points into the sender
  bool selected;
};

template <class E, class R>
class sender_connection;

// Not polymorphic. In a sender it sits right after the window part, so the
// pointer stored in a connection's `senders` is the sender's `connections`.
template <class E, class R>
class sending_base_class
{
 public:
  List<sender_connection<E, R>> connections;

  sending_base_class() = default;
  sending_base_class(const sending_base_class&) = delete;
  sending_base_class& operator=(const sending_base_class&) = delete;

  ~sending_base_class()
  {
    while (ListElement<sender_connection<E, R>>* e = connections.head)
    {
      sender_connection<E, R>* c = e->item;
      connections.remove_element(e);
      c->senders.remove(this);
    }
    connections.clear();
  }

  // Offers the event to the connections in the order they were connected;
  // the first that returns true ends the round.
  bool send_signal(E event)
  {
    R result = 0;
    for (ListElement<sender_connection<E, R>>* e = connections.head; e; e = e->next_element())
      if (e->item->send(this, event, &result))
        return true;
    return false;
  }
};

template <class E, class R>
class sender_connection
{
 public:
  List<sending_base_class<E, R>> senders;

  sender_connection() = default;
  sender_connection(const sender_connection&) = delete;
  sender_connection& operator=(const sender_connection&) = delete;

  virtual bool send(sending_base_class<E, R>* from, E event, R* result) = 0;

  virtual ~sender_connection()
  {
    while (ListElement<sending_base_class<E, R>>* e = senders.head)
    {
      e->item->connections.remove(this);
      senders.remove_element(e);
    }
    senders.clear();
  }
};

template <class S, class E, class Receiver, class U, class R>
class connection : public sender_connection<E, R>
{
 public:
  using callback_function = bool (*)(S* sender, E event, Receiver* receiver, U user_data,
                                     R* result);

  Receiver* receiver;
  U user_data;
  callback_function callback;

  connection(Receiver* receiver, U user_data, callback_function callback)
      : receiver(receiver), user_data(user_data), callback(callback)
  {}

  bool send(sending_base_class<E, R>* from, E event, R* result) override
  {
    return callback(static_cast<S*>(from), event, receiver, user_data, result);
  }
};

template <class E, class R>
void connect(sending_base_class<E, R>* sender, sender_connection<E, R>* c)
{
  sender->connections.append(new ListElement<sender_connection<E, R>>(c, 0));
  c->senders.append(new ListElement<sending_base_class<E, R>>(sender, 0));
}
