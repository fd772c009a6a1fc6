/*
 * Exercises a doubly linked list whose separately allocated elements point to items and may own
 * them: appending, removing by item pointer and clearing. Two helpers walk from head along the
 * next links and from tail along the prev links and collect the values, so a link broken by a
 * removal shows as a wrong sequence. A static count of live items tells whether elements deleted
 * what they own and spared what they don't.
 */
#include "toolkit/list.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/toolkit/abort_message.h"

namespace {

struct counted
{
  static int alive;
  int value;
  explicit counted(int v) : value(v) { ++alive; }
  virtual ~counted() { --alive; }
};
int counted::alive = 0;

std::vector<int> forward(const List<counted>& l)
{
  std::vector<int> v;
  for (ListElement<counted>* e = l.head; e; e = e->next_element())
    v.push_back(e->item->value);
  return v;
}

std::vector<int> backward(const List<counted>& l)
{
  std::vector<int> v;
  for (ListElement<counted>* e = l.tail; e; e = e->prev_element())
    v.push_back(e->item->value);
  return v;
}

class ListTest : public ::testing::Test
{
 protected:
  void SetUp() override { counted::alive = 0; }
  // The locals of the test body are gone by now, so items on its stack have already counted
  // themselves off. A leaked item leaves the count above 0, and one deleted twice takes it below.
  void TearDown() override { EXPECT_EQ(counted::alive, 0); }
};

TEST_F(ListTest, RemovingHeadMiddleAndTailKeepsBothDirectionsLinked)
{
  counted a(1), b(2), c(3), d(4);
  List<counted> l;
  for (counted* x : {&a, &b, &c, &d})
    l.append(new ListElement<counted>(x, 0));
  EXPECT_EQ(forward(l), (std::vector<int>{1, 2, 3, 4}));

  l.remove(&b);
  EXPECT_EQ(forward(l), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(backward(l), (std::vector<int>{4, 3, 1}));
  l.remove(&a);
  l.remove(&d);
  EXPECT_EQ(forward(l), (std::vector<int>{3}));
  EXPECT_EQ(l.head, l.tail);
  l.remove(&c);
  EXPECT_EQ(l.head, nullptr);
  EXPECT_EQ(l.tail, nullptr);
  EXPECT_EQ(counted::alive, 4);  // non-owning elements left the items alone
}

TEST_F(ListTest, OwningElementsDeleteTheirItemsOnRemoveAndClear)
{
  List<counted> l;
  l.append(new ListElement<counted>(new counted(1), 1));
  l.append(new ListElement<counted>(new counted(2), 1));
  l.append(new ListElement<counted>(new counted(3), 1));
  l.append(new ListElement<counted>(nullptr, 1));  // owning a null item is harmless
  l.remove(l.head->next_element()->item);
  EXPECT_EQ(counted::alive, 2);
  l.clear();
  EXPECT_EQ(counted::alive, 0);
  EXPECT_EQ(l.head, nullptr);
  EXPECT_EQ(l.tail, nullptr);
}

TEST_F(ListTest, RemoveFindsTheFirstElementOfADuplicatedItem)
{
  counted a(1), b(2);
  List<counted> l;
  l.append(new ListElement<counted>(&a, 0));
  l.append(new ListElement<counted>(&b, 0));
  l.append(new ListElement<counted>(&a, 0));
  // The items are 1, 2, 1. Taking out the first match leaves 2, 1, while taking out the last would
  // leave 1, 2.
  l.remove(&a);
  EXPECT_EQ(forward(l), (std::vector<int>{2, 1}));
  l.clear();
}

TEST_F(ListTest, RemovingAnItemNotOnTheListAborts)
{
  counted a(1), b(2);
  List<counted> l;
  l.append(new ListElement<counted>(&a, 0));
  EXPECT_ABORT_WITH_MESSAGE(l.remove(&b),
                            "Error in List<T>::remove:  element to remove isn't on list\\.");
  l.clear();
}

}  // namespace
