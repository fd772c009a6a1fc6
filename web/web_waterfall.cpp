/*
 * Keeps a record of the rows a browser holds of each waterfall and sends what is missing.
 * send_waterfall looks up the picture's entry, writes rows and updates the entry only once the
 * writes succeed. frame_ended then wipes entries the frame did not carry, so those pictures start
 * whole again.
 */
#include "web/web_waterfall.h"

#include "web/web_protocol.h"
#include "web/web_socket_connection.h"

namespace {

int entry_for(waterfalls_seen& seen, int32_t id)
{
  int at = -1;
  for (int i = 0; i < WATERFALLS_SEEN && at < 0; i++)
    if (seen.entries[i].id == id)
      at = i;
  if (at < 0)
  {
    at = 0;
    for (int i = 1; i < WATERFALLS_SEEN; i++)
      if (seen.last_used[i] < seen.last_used[at])
        at = i;
    // Wiping the evicted entry makes the comparison in send_waterfall fail, so the newcomer goes
    // whole.
    seen.entries[at] = waterfall_seen{};
  }
  seen.last_used[at] = ++seen.uses;
  return at;
}

}  // namespace

void waterfalls_seen::frame_ended()
{
  for (int i = 0; i < WATERFALLS_SEEN; i++)
    if (carried_in[i] != frame)
      entries[i] = waterfall_seen{};
  frame++;
}

void send_waterfall(web_socket_connection* c, waterfalls_seen& seen, const waterfall_picture& p)
{
  if (p.width <= 0 || p.height <= 0)
    return;
  const int at = entry_for(seen, p.id);
  waterfall_seen& s = seen.entries[at];
  const int rows_per_command = (WS_COMMAND_SLOT_BYTES - WS_WATERFALL_FIXED_BYTES) / p.width;
  if (rows_per_command <= 0)
    return;
  // More new rows than one command carries: the history goes whole, in this frame still.
  const bool whole = s.id != p.id || s.generation != p.generation || s.width != p.width ||
                     s.height != p.height || s.left != p.left || s.top != p.top ||
                     p.rows_made - s.rows_made >= p.height ||
                     p.rows_made - s.rows_made > rows_per_command;
  if (whole)
  {
    // With 40 rows per command and 100 held, this writes 40, 40 and 20; only the first starts a
    // new picture.
    int first = 0;
    do
    {
      int n = p.rows_held - first;
      if (n > rows_per_command)
        n = rows_per_command;
      if (!c->write_waterfall(p, first == 0 ? WS_WATERFALL_NEW_PICTURE : 0, first, n))
        return;
      first += n;
    } while (first < p.rows_held);
  }
  else
  {
    const int n = (int)(p.rows_made - s.rows_made);
    if (!c->write_waterfall(p, n, 0, n))
      return;
  }
  // A failed write returns before this point, so unsent rows are never counted as held.
  s.id = p.id;
  s.generation = p.generation;
  s.width = p.width;
  s.height = p.height;
  s.left = p.left;
  s.top = p.top;
  s.rows_made = p.rows_made;
  seen.carried_in[at] = seen.frame;
}
