/*
 * Compares, keys and case-maps text one Unicode character at a time. The UTF-8 side decodes with
 * NextCodePoint and passes the result through Fold, both for comparing two texts and for building
 * a map key, so the two agree on what counts as equal. The UTF-16 side runs a case mapping through
 * MapWide, which keeps the length in code units. Both sides share one locale object, created on
 * first use.
 */
#include "platform/rtl/UnicodeCase.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace vistrel::rtl {
namespace {

// The C.UTF-8 locale carries the Unicode case tables whatever the process locale is; without it
// only ASCII letters fold.
locale_t UnicodeLocale() {
  // Created once, thread-safely, and kept for the life of the process; a failed newlocale leaves
  // null, which callers must test before using towlower_l or towupper_l.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

constexpr uint32_t kInvalidBase = 0x110000;  // beyond Unicode: a stray byte stays distinct

// Decodes one character at s[i] and advances i.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  int len = 0;
  uint32_t cp = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return kInvalidBase + b0;
  }
  if (i + len > s.size()) {
    ++i;
    return kInvalidBase + b0;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so the next call starts at the byte after it: E2 82 41
      // gives two stray bytes and then 'A'.
      ++i;
      return kInvalidBase + b0;
    }
    cp = cp << 6 | (b & 0x3F);
  }
  // Overlong forms and surrogates are not characters.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kInvalidBase + b0;
  }
  i += len;
  return cp;
}

uint32_t Fold(uint32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  // Stray bytes are marker values, not characters, and must come through unchanged for AnsiFoldKey
  // to recover the byte.
  if (cp >= kInvalidBase) return cp;
  const locale_t locale = UnicodeLocale();
  if (!locale) return cp;
  return static_cast<uint32_t>(towlower_l(static_cast<wint_t>(cp), locale));
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Maps every character of s through map, surrogate pairs as one character.
template <class Map>
std::u16string MapWide(std::u16string_view s, Map map) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // D801 DC00 gives 0x10400; its lower case 0x10428 is split again below into D801 DC28.
      const uint32_t cp = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      const uint32_t m = map(cp);
      if (m >= 0x10000 && m <= 0x10FFFF) {
        out += static_cast<char16_t>(0xD800 + ((m - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((m - 0x10000) & 0x3FF));
      } else {
        out += c;
        out += s[i + 1];
      }
      ++i;
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      out += c;
      continue;
    }
    const uint32_t m = map(c);
    // A result that would need a surrogate pair, or is itself a surrogate, is dropped for the
    // original unit, so one unit in gives one unit out.
    out += (m < 0x10000 && !(m >= 0xD800 && m <= 0xDFFF)) ? static_cast<char16_t>(m) : c;
  }
  return out;
}

}  // namespace

std::u16string WideUpperCase(std::u16string_view s) {
  return MapWide(s, [](uint32_t cp) -> uint32_t {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    const locale_t locale = UnicodeLocale();
    return locale ? static_cast<uint32_t>(towupper_l(static_cast<wint_t>(cp), locale)) : cp;
  });
}

std::u16string WideLowerCase(std::u16string_view s) { return MapWide(s, Fold); }

bool AnsiSameText(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<uint8_t>(a[i]);
    const auto cb = static_cast<uint8_t>(b[j]);
    if ((ca | cb) < 0x80) {  // the common case: two ASCII characters
      if (ca != cb) {
        // Setting bit 0x20 lowers a letter but also makes '[' equal to '{', so the range test
        // keeps such pairs different.
        const uint8_t la = ca | 0x20;
        if (la != (cb | 0x20) || la < 'a' || la > 'z') return false;
      }
      ++i;
      ++j;
      continue;
    }
    // One side may still be ASCII here, since a non-ASCII letter can fold to an ASCII one; i and j
    // advance separately because the encoded lengths may differ.
    if (Fold(NextCodePoint(a, i)) != Fold(NextCodePoint(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

std::string AnsiFoldKey(std::string_view s) {
  std::string key;
  key.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (c < 0x80) {
      key += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++i;
      continue;
    }
    const uint32_t folded = Fold(NextCodePoint(s, i));
    if (folded >= kInvalidBase) {
      // 0xFF never starts an encoded character, so a stray byte cannot meet a real one.
      key += '\xFF';
      key += static_cast<char>(folded - kInvalidBase);
    } else {
      AppendUtf8(key, folded);
    }
  }
  return key;
}

}  // namespace vistrel::rtl
