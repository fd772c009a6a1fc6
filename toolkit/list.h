/*
 * Keeps the links in an untyped base and adds the item pointer in a template, so the casts in
 * next_element and prev_element rely on a list holding only ListElement<T>. Deleting an element
 * deletes its item when owns is set. The removing methods take an element out of the chain before
 * deleting it, so an item's destructor may search the same list and will not find itself.
 */
#pragma once
// Intrusive doubly linked list whose elements may own the items they point to.

void list_remove_missing_element();  // prints the message and aborts

class BasicListElement
{
 public:
  BasicListElement* next = nullptr;
  BasicListElement* prev = nullptr;
  virtual ~BasicListElement() = default;
};

template <class T>
class ListElement : public BasicListElement
{
 public:
  T* item;
  int owns;

  ListElement(T* item, int owns) : item(item), owns(owns) {}
  ~ListElement() override
  {
    if (owns && item)
      delete item;
  }
  ListElement* next_element() const { return static_cast<ListElement*>(next); }
  ListElement* prev_element() const { return static_cast<ListElement*>(prev); }
};

template <class T>
class List
{
 public:
  ListElement<T>* head = nullptr;
  ListElement<T>* tail = nullptr;

  List() = default;
  // Copies would share elements and delete them twice.
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  ~List() { clear(); }

  bool empty() const { return head == nullptr; }

  void append(ListElement<T>* element)
  {
    // The element must not be on another list, as its links are overwritten.
    element->next = nullptr;
    element->prev = tail;
    if (tail)
      tail->next = element;
    else
      head = element;
    tail = element;
  }

  // Unlinks without deleting.
  void unlink(ListElement<T>* element)
  {
    // The element must be on this list: one with null links would set head and tail to null and
    // drop everything.
    if (element->prev)
      element->prev->next = element->next;
    else
      head = static_cast<ListElement<T>*>(element->next);
    if (element->next)
      element->next->prev = element->prev;
    else
      tail = static_cast<ListElement<T>*>(element->prev);
    element->next = element->prev = nullptr;
  }

  void remove_element(ListElement<T>* element)
  {
    unlink(element);
    delete element;
  }

  ListElement<T>* find(const T* item) const
  {
    for (ListElement<T>* e = head; e; e = e->next_element())
      if (e->item == item)
        return e;
    return nullptr;
  }

  void remove(T* item)
  {
    ListElement<T>* e = find(item);
    if (!e)
      list_remove_missing_element();
    remove_element(e);
  }

  // Unlinking before deleting keeps the list consistent while an owned item's
  // destructor looks at it.
  void clear()
  {
    while (head)
    {
      ListElement<T>* e = head;
      unlink(e);
      delete e;
    }
  }
};
