// The toolkit measures every text of every frame glyph by glyph through FreeType, whose hinted
// loading took a fifth of each input; the font is not the code under test. So the toolkit font's
// measuring loads (FT_LOAD_DEFAULT) are answered from a process-wide table of what FreeType
// answered before for that glyph and size: the same result and advance, which is all
// text_font::measure reads of the glyph slot. Every other load goes to FreeType.

#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "toolkit/text_font.h"

namespace {

struct answer
{
  FT_Error error;
  FT_Vector advance;
  FT_Glyph_Metrics metrics;
  FT_Fixed linear_hori_advance, linear_vert_advance;
};

using load_char = FT_Error (*)(FT_Face, FT_ULong, FT_Int32);

}  // namespace

extern "C" FT_Error FT_Load_Char(FT_Face face, FT_ULong char_code, FT_Int32 load_flags)
{
  static const load_char freetype = reinterpret_cast<load_char>(dlsym(RTLD_NEXT, "FT_Load_Char"));
  static std::unordered_map<uint64_t, answer> answers;
  if (!freetype)
    abort();
  if (face != global_text_font.face || load_flags != FT_LOAD_DEFAULT || !face->size ||
      char_code >= (1u << 21))
    return freetype(face, char_code, load_flags);
  const FT_Size_Metrics& size = face->size->metrics;
  uint64_t key = (uint64_t)size.x_ppem << 48 | (uint64_t)size.y_ppem << 32 | char_code;
  FT_GlyphSlot slot = face->glyph;
  auto found = answers.find(key);
  if (found != answers.end())
  {
    const answer& a = found->second;
    slot->advance = a.advance;
    slot->metrics = a.metrics;
    slot->linearHoriAdvance = a.linear_hori_advance;
    slot->linearVertAdvance = a.linear_vert_advance;
    return a.error;
  }
  FT_Error error = freetype(face, char_code, load_flags);
  answers[key] = {error, slot->advance, slot->metrics, slot->linearHoriAdvance,
                  slot->linearVertAdvance};
  return error;
}
