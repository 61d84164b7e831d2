/*
 * Puts a line of text into drawing order: letters are first joined into their contextual forms,
 * then FriBidi's embedding levels reorder the line. LayoutForDisplay chains the two steps and
 * composes their index maps, so a drawn character can be traced back to the text. Shaping has to
 * come first, since it works on logical order.
 */
#include "platform/fonts/Bidi.h"

#include <fribidi.h>

#include "platform/fonts/ArabicForms.h"

namespace vistrel::fonts {

namespace {

void identity(size_t n, std::vector<size_t>* order) {
  if (!order) return;
  order->resize(n);
  for (size_t i = 0; i < n; ++i) (*order)[i] = i;
}

}  // namespace

std::u16string ReorderForDisplay(const std::u16string& text, std::vector<size_t>* order) {
  // Filled in first, so that each early return below hands back the text unchanged with an order
  // that already fits it.
  identity(text.size(), order);
  if (text.empty()) return text;
  const auto len = static_cast<FriBidiStrIndex>(text.size());
  std::vector<FriBidiChar> chars(text.begin(), text.end());
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiBracketType> brackets(text.size());
  std::vector<FriBidiLevel> levels(text.size());
  std::vector<FriBidiStrIndex> map(text.size());
  fribidi_get_bidi_types(chars.data(), len, types.data());
  bool anyRtl = false;
  for (FriBidiCharType t : types) anyRtl = anyRtl || FRIBIDI_IS_RTL(t) || FRIBIDI_IS_ARABIC(t);
  // Left-to-right text comes back as it is; most texts are.
  if (!anyRtl) return text;
  fribidi_get_bracket_types(chars.data(), len, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &direction, levels.data()))
    return text;
  // FriBidi permutes whatever the map holds, so it must start as the identity to end as display
  // position to text index.
  for (FriBidiStrIndex i = 0; i < len; ++i) map[static_cast<size_t>(i)] = i;
  if (!fribidi_reorder_line(FRIBIDI_FLAG_REORDER_NSM, types.data(), len, 0, direction, levels.data(), nullptr,
                            map.data()))
    return text;
  std::u16string out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto from = static_cast<size_t>(map[i]);
    out[i] = text[from];
    if (order) (*order)[i] = from;
  }
  return out;
}

std::u16string LayoutForDisplay(const std::u16string& text, std::vector<size_t>* source) {
  if (!source) return ReorderForDisplay(ShapeArabicText(text));
  std::vector<size_t> shaped, order;
  const std::u16string display = ReorderForDisplay(ShapeArabicText(text, &shaped), &order);
  source->resize(display.size());
  // Display index to shaped index to text index.
  for (size_t i = 0; i < display.size(); ++i) (*source)[i] = shaped[order[i]];
  return display;
}

}  // namespace vistrel::fonts
