/*
 * Checks how a container places its children when drawn, and how many columns the layout picks.
 * Most tests add probe windows to a test root, draw it, then compare the children's stored
 * geometry and the draw entries in the journal with exact expected values. The column choice is
 * also tested by calling layout_columns directly, without any windows.
 */
#include "toolkit/layout_plan.h"

#include <gtest/gtest.h>

#include "tests/toolkit/window_fixtures.h"

namespace {

struct cell
{
  int x, y, w, h;
  bool operator==(const cell&) const = default;
};

// Lists children in list order, including those outside the layout, so expected vectors must
// follow the order of the add calls.
std::vector<cell> cells_of(multiwindow& m)
{
  std::vector<cell> v;
  for (auto* e = m.children->head; e; e = e->next_element())
    v.push_back({e->item->x_offset, e->item->y_offset, e->item->width, e->item->height});
  return v;
}

class Layout : public ::testing::Test
{
 protected:
  // The journal is not a member of the fixture, so unlike root it is not made anew for each test;
  // entries left by an earlier one would break the exact comparisons.
  void SetUp() override { journal().clear(); }
  void fill(int n)
  {
    for (int i = 0; i < n; i++)
      root.add(new probe_window("w" + std::to_string(i)), true);
  }
  test_root root{1920, 1080};
};

TEST_F(Layout, OneChildFillsTheContainerWithinTheMargins)
{
  fill(1);
  root.draw();
  EXPECT_EQ(cells_of(root), (std::vector<cell>{{10, 10, 1900, 1060}}));
  EXPECT_EQ(root.surface.log.front(), "fill_rectangle 1 0,0 1920,1080");  // cleared first
  EXPECT_EQ(journal(), (std::vector<std::string>{"draw w0"}));
}

TEST_F(Layout, ThreeChildrenTakeTwoColumnsFilledColumnByColumn)
{
  fill(3);
  root.draw();
  // Width is (1920 - 2 * 10 - 10) / 2 = 945 and height (1080 - 2 * 10 - 10) / 2 = 525; the second
  // column starts at 10 + 945 + 10 = 965.
  EXPECT_EQ(cells_of(root),
            (std::vector<cell>{{10, 10, 945, 525}, {10, 545, 945, 525}, {965, 10, 945, 525}}));
  EXPECT_EQ(layout_columns(3, 1920, 1080, 10, 10, 3, 2), 2);
}

TEST_F(Layout, FourChildrenMakeATwoByTwoGrid)
{
  fill(4);
  root.draw();
  EXPECT_EQ(
      cells_of(root),
      (std::vector<cell>{
          {10, 10, 945, 525}, {10, 545, 945, 525}, {965, 10, 945, 525}, {965, 545, 945, 525}}));
  EXPECT_EQ(journal(), (std::vector<std::string>{"draw w0", "draw w1", "draw w2", "draw w3"}));
}

TEST_F(Layout, ColumnChoiceFollowsTheScores)
{
  struct columns_case
  {
    int n, w, h, aw, ah, columns;
  };
  // The lowest score wins. The quoted scores fit the absolute natural logarithm of wanted over
  // actual aspect: 945 / 346 is 2.73 against 19 / 6 = 3.17, and ln(3.17 / 2.73) is about 0.15.
  const columns_case cases[] = {
      {2, 1920, 1080, 3, 2, 2},  // side by side: 945 x 1060 beats 1900 x 525
      {2, 1080, 1920, 3, 2, 1},  // portrait stacks them
      {6, 1920, 1080, 3, 2, 3},
      // The graph pane's wide cells (19 : 6): six graphs in two columns of 945 x 346 (score
      // 0.15) rather than three of 626 x 525 (0.98) or one (1.27).
      {6, 1920, 1080, 19, 6, 2},
      {3, 1920, 1080, 19, 6, 1},  // three stack: 1900 x 343 (0.56)
      {5, 1920, 1080, 3, 2, 3},   // empty cell penalty still beats 2 x 3 squeezed
      {1, 5, 5, 3, 2, 1},         // cells too small: the first count stays
      {3, 30, 1080, 3, 2, 1},
  };
  for (const columns_case& k : cases)
    EXPECT_EQ(layout_columns(k.n, k.w, k.h, 10, 10, k.aw, k.ah), k.columns)
        << k.n << " in " << k.w << "x" << k.h;
}

TEST_F(Layout, KeepAspectShrinksAndCentresTheChild)
{
  fill(4);
  root.keep_aspect = true;
  root.draw();
  // The 945 x 525 cell is too wide for 3:2, so height stays and width becomes 525 * 3 / 2 = 787,
  // rounded down; (945 - 787) / 2 = 79 centres it.
  EXPECT_EQ(cells_of(root)[0], (cell{10 + 79, 10, 787, 525}));
  EXPECT_EQ(cells_of(root)[3], (cell{965 + 79, 545, 787, 525}));

  test_root tall(400, 1000);
  tall.keep_aspect = true;
  tall.add(new probe_window("t"), true);
  tall.draw();
  // Cell 380 x 980: 3:2 height 253, moved down by (980 - 253) / 2.
  EXPECT_EQ(cells_of(tall)[0], (cell{10, 10 + 363, 380, 253}));
}

TEST_F(Layout, ChildrenOutsideTheLayoutAreNeitherMovedNorDrawn)
{
  auto* dialog = new probe_window("dialog");
  dialog->in_layout = false;
  dialog->set_geometry(300, 200, 600, 400);
  root.add(dialog, true);
  root.draw();  // no children in the layout: nothing placed
  EXPECT_EQ(journal(), std::vector<std::string>{});
  fill(1);
  root.draw();
  // The dialog keeps its geometry and takes no cell: w0 is laid out as if it were the only child.
  EXPECT_EQ(cells_of(root), (std::vector<cell>{{300, 200, 600, 400}, {10, 10, 1900, 1060}}));
  EXPECT_EQ(journal(), (std::vector<std::string>{"draw w0"}));
}

}  // namespace
