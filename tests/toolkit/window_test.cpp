/*
 * Checks how windows behave as a tree: coordinates translated on the way up to the root, redraw
 * marks, ownership of children, event dispatch and panes. The tests build small trees under a 400
 * x 300 test_root, act on them, and compare flags, counts, the journal of events, draws and
 * deaths, or the surface's log with what is expected. The journal is shared and keeps growing, so
 * it is cleared just before a step that is judged by it. Children are deleted with their root, so
 * the count of living probes has to end at zero.
 */
#include "toolkit/window.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/toolkit/abort_message.h"
#include "tests/toolkit/window_fixtures.h"

namespace {

class WindowTree : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    // The journal and the count are static and outlive a test, so entries left by an earlier one
    // would spoil the comparisons.
    journal().clear();
    probe_window::alive = 0;
  }
  void TearDown() override
  {
    // Deleting null does nothing, so a test may delete the root itself as long as it then sets the
    // pointer to null.
    delete root;
    EXPECT_EQ(probe_window::alive, 0);
  }
  test_root* root = new test_root(400, 300);
};

// The leaf's origin on the surface is (100 + 10, 50 + 20) = (110, 70), which is added to whatever
// the leaf draws. For the first fill, the corner (-5, 35) is clamped to (0, 35) and (100, 2) to
// (29, 2), giving 110,105 and 139,72; the corners are not sorted.
TEST_F(WindowTree, DrawingPassesUpWithOffsetsAndFillsStayInsideTheWindow)
{
  auto* box = new probe_container("box");
  auto* leaf = new probe_window("leaf");
  root->add(box);
  box->add(leaf);
  box->set_geometry(100, 50, 200, 200);
  leaf->set_geometry(10, 20, 30, 40);

  leaf->fill_rectangle(7, {-5, 35}, {100, 2});  // each corner clamped to the window
  leaf->clear(8);
  leaf->draw_line(9, 0.5f, 1, 60, 70);  // lines are not clipped by windows
  leaf->draw_circle(9, 1, 2, 3);
  leaf->draw_text("t", 9, -20, 5, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  EXPECT_EQ(leaf->text_width("abc"), 42);
  EXPECT_TRUE(leaf->draw_svg_file("p.svg", 1, 2, 0, 0));  // sizes are not changed

  std::vector<std::string> expected = {
      "fill_rectangle 7 110,105 139,72", "fill_rectangle 8 110,70 139,109",
      "draw_line 9 110.5,71 170,140",    "draw_circle 9 111,72 3",
      "draw_text t 9 90,75 17",          "text_width abc",
      "draw_svg_file p.svg 111,72 0x0",
  };
  EXPECT_EQ(root->surface.log, expected);

  leaf->set_pixel({29, 39}, 5);
  leaf->set_pixel_clipped({30, 0}, 6);  // outside the window: dropped
  EXPECT_EQ(root->surface.get_pixel({139, 109}), 5);
  EXPECT_EQ(leaf->get_pixel({29, 39}), 5);
  EXPECT_EQ(root->surface.get_pixel({140, 70}), 0);
  // set_pixel() does not clip: x = 30 is one past the last column and ends the process. The death
  // test runs the call in a child process, so the tree here stays usable.
  EXPECT_DEATH(leaf->set_pixel({30, 0}, 1), "");
  EXPECT_EQ(leaf->absolute_origin().x, 110);
  // The root is not a real display. Only the address is compared, and nothing may be called
  // through this pointer.
  EXPECT_EQ(leaf->get_display(), reinterpret_cast<display*>(root));
}

TEST_F(WindowTree, GetDisplayWithoutParentAborts)
{
  probe_window lonely("lonely");
  // The message is matched as a regular expression, hence the escaped brackets and full stops.
  EXPECT_ABORT_WITH_MESSAGE(lonely.get_display(),
                            "ERROR in window::get_display\\(\\):  Trying to get the display of a "
                            "window that has no parent\\.");
}

TEST_F(WindowTree, RedrawRequestsMarkTheChainAndUpdatesDescend)
{
  auto* box = new probe_container("box");
  auto* a = new probe_window("a");
  auto* b = new probe_window("b");
  root->add(box);
  box->add(a);
  box->add(b);
  bring_window_tree_up_to_date(root);  // first frame: everything drawn by the layout
  EXPECT_FALSE(root->needs_redraw || root->changed);
  EXPECT_FALSE(a->needs_redraw || a->changed || b->needs_redraw || b->changed);
  EXPECT_TRUE(box->changed);  // containers never clear their own flag

  journal().clear();
  bring_window_tree_up_to_date(root);
  // Box still carries its changed flag here, yet that leaves the leaves neither drawn nor updated.
  EXPECT_TRUE(journal().empty());  // nothing changed, nothing happens

  // A redraw request sets needs_redraw on b itself and changed on the windows above it. The next
  // pass draws and updates b and leaves a alone, whereas mark_changed() further down brings an
  // update without a draw.
  b->request_redraw();
  EXPECT_TRUE(b->needs_redraw);
  EXPECT_FALSE(b->changed);
  EXPECT_TRUE(root->changed);
  bring_window_tree_up_to_date(root);
  EXPECT_EQ(journal(), (std::vector<std::string>{"draw b", "update b"}));
  EXPECT_FALSE(b->changed || b->needs_redraw || root->changed);

  journal().clear();
  a->mark_changed();
  bring_window_tree_up_to_date(root);
  EXPECT_EQ(journal(), (std::vector<std::string>{"update a"}));
}

TEST_F(WindowTree, SetGeometryAsksForRedrawOnlyOnChange)
{
  auto* a = new probe_window("a");
  a->in_layout = false;
  root->add(a);
  a->set_geometry(5, 6, 70, 80);
  // Clears the marks left by adding and placing the window, so the checks below see only what the
  // later calls do.
  bring_window_tree_up_to_date(root);
  a->set_geometry(5, 6, 70, 80);
  EXPECT_FALSE(a->needs_redraw);
  EXPECT_FALSE(root->needs_redraw);
  a->set_geometry(5, 6, 71, 80);
  EXPECT_TRUE(a->needs_redraw);
  EXPECT_TRUE(root->needs_redraw);  // the parent repaints the area left behind
}

TEST_F(WindowTree, ReAddingAWindowAborts)
{
  auto* a = new probe_window("a");
  root->add(a);
  auto* other = new probe_container("other");
  root->add(other);
  // A window has one parent at a time. To move it, remove() it from the old parent first, as the
  // next test does with b before adding it again.
  EXPECT_ABORT_WITH_MESSAGE(other->add(a), "Re-adding window already added\\.");
}

TEST_F(WindowTree, RemoveKeepsTheChildDeleteAndRemoveAllDeleteIt)
{
  auto* a = new probe_window("a");
  auto* b = new probe_window("b");
  auto* c = new probe_window("c");
  EXPECT_EQ(root->add(a), 1);
  root->add(b);
  root->add(c);

  // From here until it is added again, b belongs to the test: remove() clears its parent and does
  // not delete it.
  root->remove(b);
  EXPECT_EQ(b->parent, nullptr);
  EXPECT_EQ(root->child_count, 2);
  EXPECT_EQ(probe_window::alive, 3);
  root->remove(b);  // not a child any more: ignored
  root->delete_child(b);
  EXPECT_EQ(probe_window::alive, 3);

  root->delete_child(a);
  EXPECT_EQ(probe_window::alive, 2);
  EXPECT_EQ(root->child_count, 1);
  // Back in the tree, b is deleted by remove_all() together with c, which takes the count from 2
  // to 0.
  root->add(b, true);
  root->remove_all();
  EXPECT_EQ(root->child_count, 0);
  EXPECT_EQ(root->children->head, nullptr);
  EXPECT_EQ(probe_window::alive, 0);
  EXPECT_TRUE(root->needs_redraw);
}

TEST_F(WindowTree, DeletingAWindowDeletesItsSubtreeAndUnhooksIt)
{
  auto* outer = new probe_container("outer");
  auto* inner = new probe_container("inner");
  auto* sibling = new probe_window("sibling");
  root->add(outer);
  root->add(sibling);
  outer->add(inner);
  outer->add(new probe_window("x"));
  inner->add(new probe_window("y"));
  inner->add(new probe_window("z"));
  EXPECT_EQ(probe_window::alive, 4);

  // Takes y and z with it, so 4 probes become 2. Deleting outer afterwards takes x and leaves only
  // sibling.
  delete inner;  // on its own: unhooks from outer
  EXPECT_EQ(outer->child_count, 1);
  EXPECT_EQ(outer->children->head->item->parent, outer);
  EXPECT_EQ(probe_window::alive, 2);

  delete outer;
  EXPECT_EQ(root->child_count, 1);
  EXPECT_EQ(root->children->head->item, sibling);
  // Head and tail must both point at the one entry left, which shows that both ends of the list
  // were mended.
  EXPECT_EQ(root->children->head, root->children->tail);
  EXPECT_EQ(probe_window::alive, 1);
}

TEST_F(WindowTree, WindowDeletedWhileCapturedLeavesTheCaptureList)
{
  auto* dialog = new probe_container("dialog");
  auto* key = new probe_window("key");
  auto* other = new probe_window("other");
  root->add(dialog);
  root->add(other);
  dialog->add(key);
  // With null the calling window captures for itself, so the list holds key, dialog and other.
  key->capture_events(nullptr);
  dialog->capture_events(nullptr);
  other->capture_events(other);
  other->capture_events(other);  // listed once
  int n = 0;
  for (auto* e = root->captures.head; e; e = e->next_element())
    n++;
  EXPECT_EQ(n, 3);

  delete dialog;  // takes key with it; both leave the capture list
  ASSERT_NE(root->captures.head, nullptr);
  EXPECT_EQ(root->captures.head->item, other);
  EXPECT_EQ(root->captures.head, root->captures.tail);

  other->consumes = false;
  // The point lies outside the 400 x 300 root, so no child is hit and the one journal entry comes
  // from the capture list. Since other declines and the root has children, the result is false.
  event e = press_at(1000, 1000);
  journal().clear();
  EXPECT_FALSE(root->handle_event(&e));
  EXPECT_EQ(journal(), (std::vector<std::string>{"event other"}));
}

// Children at (10, 10) and (30, 30), 50 x 50 each, overlapping.
TEST_F(WindowTree, TopmostChildGetsThePressFirstAndFirstRowAndColumnDoNotCount)
{
  auto* box = new probe_container("box");
  root->add(box);
  box->set_geometry(100, 100, 200, 150);
  auto* lower = new probe_window("lower");
  auto* upper = new probe_window("upper");
  box->add(lower);
  box->add(upper);
  lower->set_geometry(10, 10, 50, 50);
  upper->set_geometry(30, 30, 50, 50);
  lower->in_layout = upper->in_layout = false;  // placed by hand, still hit-tested

  struct press_case
  {
    int x, y;
    bool upper_consumes;
    std::vector<std::string> expected;
  };
  // On the display, lower covers 110 to 159 and upper 130 to 179 both ways. A press counts at
  // offsets 1 to 49 inside a window: x = 130 is offset 0 for upper and falls through to lower,
  // while 159 is offset 49 in lower and still counts.
  const press_case cases[] = {
      {140, 140, true, {"event upper"}},
      {140, 140, false, {"event upper", "event lower"}},
      {130, 140, true, {"event lower"}},  // upper's left edge: rx = 0
      {131, 140, true, {"event upper"}},  // one pixel further right
      {140, 130, true, {"event lower"}},  // upper's top edge
      {110, 120, true, {}},               // lower's left edge
      {111, 111, true, {"event lower"}},
      {159, 159, false, {"event upper", "event lower"}},  // last row and column count
      {160, 111, true, {}},
  };
  for (const press_case& k : cases)
  {
    journal().clear();
    upper->consumes = k.upper_consumes;
    event e = press_at(k.x, k.y);
    bool consumed = root->handle_event(&e);
    EXPECT_EQ(journal(), k.expected) << k.x << "," << k.y;
    // Lower always consumes, so a press that got past upper counts as taken. In a row that expects
    // lower alone, upper_consumes has to stay true for this formula to hold.
    EXPECT_EQ(consumed, !k.expected.empty() && (k.upper_consumes || k.expected.size() > 1))
        << k.x << "," << k.y;
  }
}

// Positions come from browsers unchecked; the extremes must not overflow the hit test.
TEST_F(WindowTree, PressesAtTheEndsOfTheIntRangeHitNothing)
{
  auto* a = new probe_window("a");
  root->add(a);
  a->in_layout = false;
  a->set_geometry(10, 10, 50, 50);
  journal().clear();
  for (point p : {point{INT32_MIN, INT32_MIN}, point{INT32_MAX, INT32_MAX}, point{INT32_MIN, 30},
                  point{30, INT32_MAX}})
  {
    event e = press_at(p.x, p.y);
    EXPECT_FALSE(root->handle_event(&e)) << p.x << "," << p.y;
  }
  EXPECT_TRUE(journal().empty());
}

// A window that closes itself when pressed, as a dialog does.
class closing_window : public probe_window
{
 public:
  using probe_window::probe_window;
  // The window must come from new, and no member may be touched after the delete. Returning false
  // lets the dispatch go on to the window below.
  bool handle_event(event* e) override
  {
    probe_window::handle_event(e);
    delete this;
    return false;
  }
};

// Both windows cover the same area and closing is on top because it was added last. The dispatcher
// must not read closing once its handler has returned, and still has to find below.
TEST_F(WindowTree, ChildDeletingItselfDuringDispatchLetsTheNextOneTry)
{
  auto* below = new probe_window("below");
  auto* closing = new closing_window("closing");
  root->add(below);
  root->add(closing);
  below->in_layout = closing->in_layout = false;
  below->set_geometry(0, 0, 100, 100);
  closing->set_geometry(0, 0, 100, 100);
  event e = press_at(50, 50);
  journal().clear();
  EXPECT_TRUE(root->handle_event(&e));
  EXPECT_EQ(journal(), (std::vector<std::string>{"event closing", "~closing", "event below"}));
  EXPECT_EQ(root->child_count, 1);
}

TEST_F(WindowTree, EmptyRootConsumesAndCapturesComeFirst)
{
  event e = press_at(5, 5);
  EXPECT_TRUE(root->handle_event(&e));
  auto* a = new probe_window("a");
  auto* b = new probe_window("b");
  root->add(a);
  root->add(b);
  a->set_geometry(0, 0, 50, 50);
  b->set_geometry(200, 200, 50, 50);
  b->capture_events(nullptr);
  journal().clear();
  // The point is inside a, but b has captured events and is asked first. After the release the
  // same press goes to a by position.
  e = press_at(10, 10);
  EXPECT_TRUE(root->handle_event(&e));
  EXPECT_EQ(journal(), (std::vector<std::string>{"event b"}));  // wherever the press is
  b->release_events(nullptr);
  journal().clear();
  EXPECT_TRUE(root->handle_event(&e));
  EXPECT_EQ(journal(), (std::vector<std::string>{"event a"}));
}

TEST_F(WindowTree, PanesCycleAndHiddenPanesKeepTheirChildren)
{
  auto* shown = new probe_window("shown");
  root->add_to_pane(shown, 0);
  bring_window_tree_up_to_date(root);
  root->add_to_pane(new probe_window("p1"), 1);
  root->add_to_pane(new probe_window("p2"), 2);
  EXPECT_FALSE(root->needs_redraw);  // adding to a hidden pane shows nothing new
  EXPECT_EQ(root->current_pane, 0);
  EXPECT_EQ(root->child_count, 1);
  EXPECT_EQ(root->children->head->item, shown);
  EXPECT_EQ(root->panes_changed, 0);

  std::vector<std::string> seen;
  // Three steps from pane 0 go through 1 and 2 and wrap back to 0; previous_pane() then wraps from
  // 0 to 2. The cast relies on the panes holding nothing but probe windows.
  for (int i = 0; i < 3; i++)
  {
    root->next_pane();
    seen.push_back(static_cast<probe_window*>(root->children->head->item)->name);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"p1", "p2", "shown"}));
  EXPECT_EQ(root->panes_changed, 3);
  root->previous_pane();
  EXPECT_EQ(root->current_pane, 2);

  root->select_pane(2);  // already current: still announced and redrawn
  // Three steps forward, one back and the repeated selection make five announcements.
  EXPECT_EQ(root->panes_changed, 5);
  // With three panes, 7 is out of range and pane 2 stays current. It holds p2, so adding extra
  // makes two children.
  root->select_pane(7, true);
  EXPECT_EQ(root->current_pane, 2);
  root->add_to_pane(new probe_window("extra"), -1);  // current pane
  EXPECT_EQ(root->child_count, 2);
}

// A window deleted on its own while its pane is hidden must leave that
// pane's list, or showing the pane again would reach a deleted window.
TEST_F(WindowTree, ChildOfAHiddenPaneDeletedOnItsOwnLeavesThePane)
{
  auto* hidden = new probe_window("hidden");
  auto* stays = new probe_window("stays");
  root->add_to_pane(hidden, 1);
  root->add_to_pane(stays, 1);
  delete hidden;
  EXPECT_EQ(probe_window::alive, 1);
  root->select_pane(1);
  EXPECT_EQ(root->child_count, 1);
  ASSERT_NE(root->children->head, nullptr);
  EXPECT_EQ(root->children->head->item, stays);
  EXPECT_EQ(root->children->head, root->children->tail);
}

TEST_F(WindowTree, DeletingTheRootDeletesEveryPane)
{
  root->add_to_pane(new probe_window("a"), 0);
  root->add_to_pane(new probe_window("b"), 1);
  auto* box = new probe_container("box");
  root->add_to_pane(box, 2);
  box->add(new probe_window("c"));
  // Leaves panes 0 and 2 hidden when the root goes, with c nested one level deeper in a hidden
  // one.
  root->select_pane(1);
  delete root;
  root = nullptr;
  EXPECT_EQ(probe_window::alive, 0);
}

}  // namespace
