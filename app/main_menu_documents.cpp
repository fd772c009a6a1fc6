/*
 * Turns a folder tree into menu entries and shows the chosen document in pane 2. add_document_menu
 * calls itself for each visible sub-folder. A document_entry carries folder and name to
 * open_document_action, which builds the viewer and gives it a corner area that closes it and
 * returns to pane 1.
 */
#include <dirent.h>

#include <cstdio>
#include <cstring>

#include "app/corner_areas.h"
#include "app/main_menu.h"
#include "toolkit/display.h"
#include "documents/document_window.h"
#include "toolkit/widgets/hotspot.h"

namespace {

// Copies of the folder and name a document entry opens.
struct document_location
{
  char directory[400];
  char name[400];
};

// A document entry keeps its own copies, so they go with it.
class document_entry : public menu_action
{
 public:
  document_location where;

  // The base class gets the address of this object's own member, so a copied entry would still
  // point at the original's strings.
  document_entry(const char* title, void (*open)(menu_action*, int, void*), const char* directory,
                 const char* name)
      : menu_action(title, open, &where)
  {
    snprintf(where.directory, sizeof where.directory, "%s", directory);
    snprintf(where.name, sizeof where.name, "%s", name);
  }
};

bool close_document_handler(hotspot<display>* spot, event* e, void* argument)
{
  // Read before the delete below, because the spot belongs to the viewer and must not be used
  // afterwards.
  display* d = spot->target;
  if (e->type == EVENT_PRESS)
  {
    // The corner area goes with the document it belongs to.
    delete static_cast<document_window*>(argument);
    d->select_pane(1, false);
    d->request_redraw();
  }
  d->beep_touch_recognized();
  return true;
}

void open_document_action(menu_action* entry, int selected, void* argument)
{
  if (selected != 1)
    return;
  auto* where = static_cast<document_location*>(argument);
  display* d = entry->get_display();
  d->select_pane(2, false);
  d->remove_all();
  auto* viewer = new document_window(where->directory, where->name);
  auto* close = new hotspot<display>(d, close_document_handler, viewer, true);
  int side, bottom_y;
  corner_area_geometry(d->width, d->height, &side, &bottom_y);
  close->set_geometry(0, 0, side, side);
  viewer->add(close);
  d->add(viewer);
  d->request_redraw();
  d->ignore_rest_of_touch();
}

bool is_visible_folder(const struct dirent* entry, const char* path)
{
  // Besides hidden folders this drops "." and "..", which would make add_document_menu recurse
  // without end.
  if (entry->d_name[0] == '.')
    return false;
  char full[1024];
  snprintf(full, sizeof full, "%s/%s", path, entry->d_name);
  // Opening the folder is the test, so plain files and unreadable folders count as not visible.
  DIR* probe = opendir(full);
  if (!probe)
    return false;
  closedir(probe);
  return true;
}

}  // namespace

void add_document_menu(menu* parent, const char* directory, const char* name)
{
  char path[400];
  // A cut path names some other folder, at worst this one again without end.
  if (snprintf(path, sizeof path, "%s/%s", directory, name) >= (int)sizeof path)
    return;
  char first_page[512];
  snprintf(first_page, sizeof first_page, "%s_001.svg", name);

  DIR* folder = opendir(path);
  if (!folder)
    return;
  // The first pass adds the document entry and only notes whether there are folders; the second
  // fills the sub-menu. A folder without sub-folders thus gets no empty sub-menu, while one that
  // has both a first page and sub-folders gets two entries of the same name.
  bool has_folders = false;
  while (struct dirent* entry = readdir(folder))
  {
    if (!strcmp(entry->d_name, first_page))
    {
      parent->add_item(new document_entry(name, open_document_action, directory, name));
    }
    if (is_visible_folder(entry, path))
      has_folders = true;
  }
  closedir(folder);
  if (!has_folders)
    return;

  menu* submenu = new menu(name, 0);
  parent->add_item(submenu);
  folder = opendir(path);
  if (!folder)
    return;
  while (struct dirent* entry = readdir(folder))
  {
    if (is_visible_folder(entry, path))
      add_document_menu(submenu, path, entry->d_name);
  }
  closedir(folder);
}
