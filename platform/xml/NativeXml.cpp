/*
 * Keeps an XML document as a tree of nodes and converts it to and from UTF-8 text. Loading
 * rewrites tag names the parser would refuse, parses with pugixml, copies the result into the
 * kit's own nodes with the names restored, and only then replaces the old tree. Saving walks the
 * tree through Writer, which escapes text so that line breaks survive the round trip. Nodes own
 * their children and hold raw pointers to their parent and document; the document supplies number
 * format and layout, and a node without one uses fixed settings.
 */
#include "platform/xml/NativeXml.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <pugixml.hpp>

#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::xml {

namespace {

// pugixml knows no empty element names; the reader renames "<>" tags to this before parsing.
constexpr std::string_view kNoName = "vistrel.noname";
// Nor names that begin with a digit (a page's guides are elements "0", "1", ...): the reader gives
// them this prefix before parsing and takes it off again.
constexpr std::string_view kDigitPrefix = "vistrel.digit.";
bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kBase64LineLength = 76;

// 0-63 for an alphabet character, -1 for skipped white space, -2 for "=", -3 for anything else.
struct Base64Table {
  int8_t code[256];
  Base64Table() {
    // The order matters: everything starts as invalid, and the alphabet, the white space and "="
    // then overwrite their own entries.
    std::fill(std::begin(code), std::end(code), int8_t{-3});
    for (int i = 0; i < 64; ++i) code[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
    for (char c : {'\t', '\n', '\r', ' '}) code[static_cast<uint8_t>(c)] = -1;
    code[static_cast<uint8_t>('=')] = -2;
  }
};
const Base64Table kBase64;

// Decodes into dst (nullptr: only counts), at most cap bytes; returns the number of bytes produced.
size_t decodeBase64(std::string_view text, uint8_t* dst, size_t cap) {
  size_t produced = 0;
  uint32_t group = 0;
  int have = 0;
  for (unsigned char c : text) {
    const int code = kBase64.code[c];
    // White space does not count towards a group, so the line breaks and tabs that BufferWrite
    // puts in are skipped wherever they fall.
    if (code == -1) continue;
    // The first "=" ends the data; whatever follows it is not looked at, not even for invalid
    // characters.
    if (code == -2) break;
    if (code == -3) throw EXmlError("invalid character in base64 data");
    group = (group << 6) | static_cast<uint32_t>(code);
    // Four characters of 6 bits make 24 bits, written as three bytes from the high end. The cap is
    // tested for each byte, so a buffer may end in the middle of a group.
    if (++have == 4) {
      for (int k = 2; k >= 0 && produced < cap; --k) {
        if (dst) dst[produced] = static_cast<uint8_t>(group >> (8 * k));
        ++produced;
      }
      // A full buffer ends the work early, so the text beyond it is neither decoded nor checked.
      if (produced >= cap) return produced;
      group = 0;
      have = 0;
    }
  }
  // A last group of 2 or 3 characters carries 1 or 2 bytes; a lone character carries none.
  if (have >= 2) {
    // The short group is moved up to where a full one would stand. "TQ" gives 19 * 64 + 16 = 1232,
    // shifted by 12 bits to 0x4D0000; the loop then runs for k = 2 alone and yields the one byte
    // 0x4D.
    group <<= 6 * (4 - have);
    for (int k = 2; k > 3 - have && produced < cap; --k) {
      if (dst) dst[produced] = static_cast<uint8_t>(group >> (8 * k));
      ++produced;
    }
  }
  return produced;
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Needs at <= s.size(); beyond that the unsigned subtraction would wrap round and the length test
// would pass.
bool startsWith(std::string_view s, size_t at, std::string_view prefix) {
  return s.size() - at >= prefix.size() && s.compare(at, prefix.size(), prefix) == 0;
}

// Renames empty-name tags to kNoName. "</>" is either the end tag of an open "<>" or an empty element
// of its own, and the text alone cannot always tell. It closes the innermost open element when that
// element has an empty name and already holds a child or non-blank text (the writer never opens "<>"
// without content), and, for the root, only when nothing but comments and white space follows;
// otherwise it is an empty element. Every text the writer makes reads back as the tree it came from,
// except an empty-named leaf that follows other children inside an empty-named element below the
// root (our files use the empty name only for the root). Returns false when nothing changed.
bool renameEmptyNames(std::string_view text, std::string& out) {
  struct Open {
    bool emptyName;
    bool hasContent;
  };
  // The start tags not yet closed, innermost last. Names are not kept or compared here; a
  // mismatched end tag is left for the parser to report.
  std::vector<Open> open;
  const size_t n = text.size();
  size_t i = 0, copied = 0;
  bool changed = false;
  // Source text is copied lazily: "copied" is the first byte not yet in out, so insertions must
  // come in rising positions. If none is made, out stays untouched and the caller parses the
  // original text.
  auto insertAt = [&](size_t at, std::string_view what) {
    if (!changed) out.reserve(n + 64);
    out.append(text.substr(copied, at - copied));
    out.append(what);
    copied = at;
    changed = true;
  };
  auto markContent = [&] {
    if (!open.empty()) open.back().hasContent = true;
  };
  // A missing terminator gives n, which ends the scan and leaves the broken construct to the
  // parser.
  auto skipPast = [&](size_t from, std::string_view end) {
    const size_t e = text.find(end, from);
    return e == std::string_view::npos ? n : e + end.size();
  };
  auto onlyTrailer = [&](size_t from) {
    while (from < n) {
      if (isXmlSpace(text[from])) {
        ++from;
      } else if (startsWith(text, from, "<!--")) {
        from = skipPast(from + 4, "-->");
      } else if (startsWith(text, from, "<?")) {
        from = skipPast(from + 2, "?>");
      } else {
        return false;
      }
    }
    return true;
  };
  while (i < n) {
    const size_t lt = text.find('<', i);
    const size_t textEnd = lt == std::string_view::npos ? n : lt;
    // Text that is not blank counts as content of the innermost open element, which later decides
    // how a "</>" is read.
    for (size_t k = i; k < textEnd; ++k)
      if (!isXmlSpace(text[k])) {
        markContent();
        break;
      }
    if (lt == std::string_view::npos || lt + 1 >= n) break;
    i = lt + 1;
    const char c = text[i];
    if (startsWith(text, lt, "<!--")) {
      i = skipPast(lt + 4, "-->");
    } else if (startsWith(text, lt, "<![CDATA[")) {
      markContent();
      i = skipPast(lt + 9, "]]>");
    } else if (c == '?') {
      i = skipPast(i, "?>");
    } else if (c == '!') {  // document type, possibly with an internal subset
      // A ">" ends the declaration only outside quotes and outside the square brackets of the
      // internal subset, whose own declarations contain ">" as well.
      int brackets = 0;
      char quote = 0;
      for (; i < n; ++i) {
        const char ch = text[i];
        if (quote) {
          if (ch == quote) quote = 0;
        } else if (ch == '"' || ch == '\'') {
          quote = ch;
        } else if (ch == '[') {
          ++brackets;
        } else if (ch == ']') {
          --brackets;
        } else if (ch == '>' && brackets <= 0) {
          break;
        }
      }
      i = std::min(n, i + 1);
    } else if (c == '/') {
      // In "<><a/></>" the last tag closes the root. In "<><a/></></>" the first "</>" still has a
      // tag after it, so it becomes an empty child and the second one closes the root.
      size_t j = i + 1;
      while (j < n && isXmlSpace(text[j])) ++j;
      if (j < n && text[j] == '>') {
        // Closing the root leaves room for nothing but comments and white space after it.
        const bool closes = !open.empty() && open.back().emptyName && open.back().hasContent &&
                            (open.size() > 1 || onlyTrailer(j + 1));
        if (closes) {
          insertAt(i + 1, kNoName);  // "</" + name + ">"
          open.pop_back();
        } else {
          markContent();
          // Inserting the name after "<" rather than after the slash turns "</>" into a
          // self-closing tag, so nothing is pushed on the stack.
          insertAt(lt + 1, kNoName);  // "<" + name + "/>"
        }
        i = j + 1;
      } else {
        // The text may end right after "</": it need not be followed by a terminator.
        if (j < n && isDigit(text[j])) insertAt(j, kDigitPrefix);
        // An end tag with a name pops whatever is innermost; the guard keeps a stray one from
        // emptying an empty stack.
        if (!open.empty()) open.pop_back();
        i = skipPast(j, ">");
      }
    } else {
      markContent();
      // A blank straight after "<" also means an empty name: the tag then has attributes but
      // nothing before them.
      const bool emptyName = c == '>' || isXmlSpace(c);
      if (emptyName) insertAt(i, kNoName);
      if (isDigit(c)) insertAt(i, kDigitPrefix);
      size_t j = i;
      // Quotes are tracked so that a ">" inside an attribute value does not end the tag.
      char quote = 0;
      for (; j < n; ++j) {
        const char ch = text[j];
        if (quote) {
          if (ch == quote) quote = 0;
        } else if (ch == '"' || ch == '\'') {
          quote = ch;
        } else if (ch == '>') {
          break;
        }
      }
      // An unfinished tag stops the renaming; the rest of the text is passed on unchanged.
      if (j >= n) break;
      // A tag that ends in "/>" has no end tag to wait for, so it is not pushed.
      if (text[j - 1] != '/' || j == i) open.push_back({emptyName, false});
      i = j + 1;
    }
  }
  if (changed) out.append(text.substr(copied));
  return changed;
}

// Escaped text; every LF becomes the document's line end and every CR a character reference.
struct SpecialTable {
  bool special[256] = {};
  SpecialTable() {
    for (unsigned char c : std::string_view("&<>\"'\n\r")) special[c] = true;
  }
};
const SpecialTable kSpecial;

// Copies plain stretches whole and replaces only the characters in between: "run" marks the start
// of the stretch not yet copied, so "a<b" is appended as "a", "&lt;" and "b".
void appendEscaped(std::string& out, std::string_view s, std::string_view eol) {
  size_t run = 0;
  for (size_t k = 0; k < s.size(); ++k) {
    const char c = s[k];
    if (!kSpecial.special[static_cast<unsigned char>(c)]) continue;
    const char* rep;
    switch (c) {
      case '&':
        rep = "&amp;";
        break;
      case '<':
        rep = "&lt;";
        break;
      case '>':
        rep = "&gt;";
        break;
      case '"':
        rep = "&quot;";
        break;
      case '\'':
        rep = "&apos;";
        break;
      case '\n':
        // A null replacement stands for the line end. With CR LF line ends an LF is written as two
        // characters, and the parser's line-end folding turns them back into one LF on reading.
        rep = nullptr;
        break;
      case '\r':
        // The reader folds a written CR into the line end before it: a reference reads back as the
        // CR it stands for, so every break comes back as it was (CR LF, lone CR, lone LF).
        rep = "&#13;";
        break;
      default:
        continue;
    }
    out.append(s.substr(run, k - run));
    if (rep) {
      out.append(rep);
    } else {
      out.append(eol);
    }
    run = k + 1;
  }
  out.append(s.substr(run));
}

struct Writer {
  std::string& out;
  bool readable;
  std::string_view eol;

  // Calls itself once per level, so the depth of the tree sets the stack use. The caller positions
  // the line; the element writes only its own indentation.
  void element(const TXmlNode& node, int depth) {
    if (readable) out.append(static_cast<size_t>(depth), '\t');
    out += '<';
    out += node.GetName();
    for (int32_t a = 0; a < node.AttributeCount(); ++a) {
      out += ' ';
      out += node.AttributeName(a);
      out += "=\"";
      appendEscaped(out, node.AttributeValue(a), eol);
      out += '"';
    }
    // With an empty name this form comes out as "</>", which renameEmptyNames has to tell from an
    // end tag when the text is read back.
    if (node.GetValue().empty() && !node.HasChildNodes()) {
      out += "/>";
      return;
    }
    out += '>';
    appendEscaped(out, node.GetValue(), eol);
    for (int32_t c = 0; c < node.NodeCount(); ++c) {
      if (readable) out += eol;
      element(*node.Nodes(c), depth + 1);
    }
    // Only an element with children gets its end tag on a new line. A leaf keeps it next to the
    // text, because added white space would become part of the value.
    if (readable && node.HasChildNodes()) {
      out += eol;
      out.append(static_cast<size_t>(depth), '\t');
    }
    out += "</";
    out += node.GetName();
    out += '>';
  }
};

std::string_view eolOf(TXmlEolStyle style) { return style == esCRLF ? "\r\n" : "\n"; }

std::string formatInteger(int32_t v) { return std::to_string(v); }

// Colours written this way come back through ReadInteger, so the "$" form has to stay one that
// TryStrToInt accepts.
std::string formatHex(int32_t v, int digits) {
  std::string text = "$";
  text += rtl::IntToHex(v, digits);
  return text;
}

std::optional<int32_t> parseInteger(const std::string& text) { return rtl::TryStrToInt(text); }

// Tries the words first, in any case, then an integer, then a float, where anything but zero is
// true: "2" and "0.5" both give true. Other text gives no value, and the caller falls back to its
// default.
std::optional<bool> parseBool(const std::string& text) {
  if (rtl::SameText(text, "true")) return true;
  if (rtl::SameText(text, "false")) return false;
  if (auto i = rtl::TryStrToInt(text)) return *i != 0;
  if (auto f = rtl::TryStrToFloat(text)) return *f != 0;
  return std::nullopt;
}

// A fresh tree from a parsed pugixml document, walked without recursion.
std::unique_ptr<TXmlNode> convertTree(const pugi::xml_node& first) {
  auto nameOf = [](const pugi::xml_node& e) {
    const std::string_view name = e.name();
    if (name == kNoName) return std::string();
    // The name must be longer than the prefix, so an element called exactly like the prefix keeps
    // its name.
    if (name.size() > kDigitPrefix.size() && name.substr(0, kDigitPrefix.size()) == kDigitPrefix)
      return std::string(name.substr(kDigitPrefix.size()));
    return std::string(name);
  };
  auto root = std::make_unique<TXmlNode>(nameOf(first));
  struct Pending {
    pugi::xml_node source;
    TXmlNode* target;
    int depth;
  };
  // The stack handles later siblings first, but the order of children is unaffected: each child is
  // added to its parent while that parent is being handled. The target pointers stay valid because
  // nodes are held by unique_ptr and do not move when the vector grows.
  std::vector<Pending> stack{{first, root.get(), 0}};
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    // The root has depth 0, so a tree may have up to kXmlMaxDepth levels. The limit also bounds
    // the recursion of Writer::element when a loaded tree is saved.
    if (p.depth >= kXmlMaxDepth) throw EXmlError("XML elements are nested too deeply");
    for (const pugi::xml_attribute& a : p.source.attributes()) p.target->AttributeAdd(a.name(), a.value());
    std::string value;
    for (const pugi::xml_node& child : p.source.children()) {
      switch (child.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
          // Text and CDATA pieces between child elements are joined into one value, so their
          // position among the children is not kept.
          value += child.value();
          break;
        case pugi::node_element:
          stack.push_back({child, p.target->NodeNew(nameOf(child)), p.depth + 1});
          break;
        default:
          break;
      }
    }
    p.target->SetValue(std::move(value));
  }
  return root;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Value forms

std::string FloatToXmlText(double value, int digits, bool allowScientific) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // At 17 digits "high" is 1e17, which still fits the int64_t that takes the rounded value below.
  digits = std::clamp(digits, 1, 17);
  std::string sign;
  if (value < 0) {
    sign = "-";
    value = -value;
  }
  // The value is scaled into low <= value < high, so that its integer part holds exactly the
  // digits wanted, while i follows the position of the decimal point. With 6 digits, 1234.5
  // becomes 123450 and i = 4.
  double low = 1, high = 10;
  for (int k = 1; k < digits; ++k) low *= 10, high *= 10;
  // The scaling runs by repeated multiplication, as the stored documents were written.
  int i = digits;
  while (value < low) {
    value *= 10;
    --i;
  }
  while (value >= high) {
    value *= 0.1;
    ++i;
  }
  auto d = static_cast<int64_t>(std::nearbyint(value));
  // Rounding can carry into one more digit. With 6 digits 999999.6 rounds to 1000000, so d goes
  // back to 100000 and i rises to 7, which prints as "1000000".
  if (d == static_cast<int64_t>(high)) {
    d = static_cast<int64_t>(low);
    ++i;
  }
  int n = digits;
  // Zeros are dropped only after the decimal point. For 1234.5 one zero goes, leaving d = 12345
  // with n = 5; zeros before the point count towards the value and stay.
  while (d % 10 == 0 && n > i) {
    d /= 10;
    --n;
  }
  int e = 0;
  // Very small and very large values switch to an exponent: 0.0005 has i = -3 and becomes "5E-4",
  // while 0.05 has i = -1 and stays ".05".
  if (allowScientific && (i < -1 || i > n + 2)) {
    e = i - 1;
    i = 1;
  }
  const std::string ds = std::to_string(d);
  std::string s;
  if (i <= 0) {  // below 1: no digit before the point
    s += '.';
    s.append(static_cast<size_t>(-i), '0');
    s += ds;
  } else if (i < n) {
    s.append(ds, 0, static_cast<size_t>(i));
    s += '.';
    s.append(ds, static_cast<size_t>(i));
  } else {  // an integer: zeros up to the point
    s = ds;
    s.append(static_cast<size_t>(i - n), '0');
  }
  std::string text = sign;
  text += s;
  if (e != 0) {
    text += 'E';
    text += std::to_string(e);
  }
  return text;
}

// Accepts a comma as the decimal point and the special words that FloatToXmlText writes, in upper
// case. On failure value is left unset, so callers must test the result before using it.
bool XmlTextToFloat(std::string_view text, double& value) {
  std::string s(text);
  std::replace(s.begin(), s.end(), ',', '.');
  if (s == "INF" || s == "+INF") {
    value = HUGE_VAL;
    return true;
  }
  if (s == "-INF") {
    value = -HUGE_VAL;
    return true;
  }
  if (s == "NAN") {
    value = std::nan("");
    return true;
  }
  auto v = rtl::TryStrToFloat(s);
  if (!v) return false;
  value = *v;
  return true;
}

std::string EncodeBase64(const void* data, size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  std::string out;
  // Each started group of 3 bytes takes 4 characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((count + 2) / 3 * 4);
  size_t k = 0;
  for (; k + 3 <= count; k += 3) {
    const uint32_t g = (uint32_t{p[k]} << 16) | (uint32_t{p[k + 1]} << 8) | p[k + 2];
    out += kBase64Alphabet[g >> 18];
    out += kBase64Alphabet[(g >> 12) & 63];
    out += kBase64Alphabet[(g >> 6) & 63];
    out += kBase64Alphabet[g & 63];
  }
  // One byte left fills two characters and two bytes fill three; "=" pads the group to four. The
  // single byte 0x4D becomes "TQ==".
  if (count - k == 1) {
    const uint32_t g = uint32_t{p[k]} << 16;
    out += kBase64Alphabet[g >> 18];
    out += kBase64Alphabet[(g >> 12) & 63];
    out += "==";
  } else if (count - k == 2) {
    const uint32_t g = (uint32_t{p[k]} << 16) | (uint32_t{p[k + 1]} << 8);
    out += kBase64Alphabet[g >> 18];
    out += kBase64Alphabet[(g >> 12) & 63];
    out += kBase64Alphabet[(g >> 6) & 63];
    out += '=';
  }
  return out;
}

std::vector<uint8_t> DecodeBase64(std::string_view text) {
  // The first pass only counts, so the buffer has the exact size; invalid characters already throw
  // there, before anything is written.
  std::vector<uint8_t> out(decodeBase64(text, nullptr, SIZE_MAX));
  decodeBase64(text, out.data(), out.size());
  return out;
}

// ---------------------------------------------------------------------------------------------
// TXmlNode

TXmlNode::TXmlNode(std::string name) : FName(std::move(name)) {}

TXmlNode::~TXmlNode() = default;

std::u16string TXmlNode::GetValueAsUnicodeString() const { return rtl::Utf8ToUtf16(FValue); }

void TXmlNode::SetValueAsUnicodeString(std::u16string_view value) { FValue = rtl::Utf16ToUtf8(value); }

int TXmlNode::TreeDepth() const {
  int depth = 0;
  for (const TXmlNode* p = FParent; p; p = p->FParent) ++depth;
  return depth;
}

// Names match without regard to case and the first match wins, so of two attributes with the same
// name the later one is reached only by index.
int TXmlNode::findAttribute(std::string_view name) const {
  for (size_t k = 0; k < FAttributes.size(); ++k)
    if (rtl::SameText(FAttributes[k].name, name)) return static_cast<int>(k);
  return -1;
}

std::string TXmlNode::AttributeByName(std::string_view name) const {
  const int k = findAttribute(name);
  return k < 0 ? std::string() : FAttributes[k].value;
}

void TXmlNode::SetAttributeByName(std::string_view name, std::string value) {
  const int k = findAttribute(name);
  if (k < 0) {
    FAttributes.push_back({std::string(name), std::move(value)});
  } else {
    FAttributes[k].value = std::move(value);
  }
}

// Does not look for an existing attribute of that name, unlike SetAttributeByName, so duplicates
// are possible.
void TXmlNode::AttributeAdd(std::string name, std::string value) {
  FAttributes.push_back({std::move(name), std::move(value)});
}

void TXmlNode::AttributeDelete(int32_t index) {
  if (index >= 0 && index < AttributeCount()) FAttributes.erase(FAttributes.begin() + index);
}

std::string TXmlNode::ReadAttributeString(std::string_view name, std::string_view def) const {
  const int k = findAttribute(name);
  return k < 0 ? std::string(def) : FAttributes[k].value;
}

int32_t TXmlNode::ReadAttributeInteger(std::string_view name, int32_t def) const {
  const int k = findAttribute(name);
  if (k < 0) return def;
  // Text that is not an integer gives the default, the same as a missing attribute.
  return parseInteger(FAttributes[k].value).value_or(def);
}

double TXmlNode::ReadAttributeFloat(std::string_view name, double def) const {
  const int k = findAttribute(name);
  double v;
  return k >= 0 && XmlTextToFloat(FAttributes[k].value, v) ? v : def;
}

void TXmlNode::WriteAttributeString(std::string_view name, std::string value) {
  SetAttributeByName(name, std::move(value));
}

void TXmlNode::WriteAttributeInteger(std::string_view name, int32_t value) {
  SetAttributeByName(name, formatInteger(value));
}

void TXmlNode::WriteAttributeFloat(std::string_view name, double value) {
  const bool sci = FDocument ? FDocument->FFloatAllowScientific : true;
  SetAttributeByName(name, FloatToXmlText(value, FDocument ? FDocument->FFloatSignificantDigits : 6, sci));
}

TXmlNode* TXmlNode::Nodes(int32_t index) const {
  return index >= 0 && index < NodeCount() ? FNodes[index].get() : nullptr;
}

// Sets the links only; putting the node into FNodes is left to the caller. It walks the subtree
// with its own stack instead of recursion, so depth costs no call stack.
void TXmlNode::adopt(TXmlNode* node) {
  node->FParent = this;
  // The document pointer of the whole subtree follows its new parent.
  std::vector<TXmlNode*> todo{node};
  while (!todo.empty()) {
    TXmlNode* n = todo.back();
    todo.pop_back();
    n->FDocument = FDocument;
    for (auto& c : n->FNodes) todo.push_back(c.get());
  }
}

// The returned pointer stays valid while siblings are added, since the vector holds pointers to
// the nodes; it ends when the node is deleted or the parent is cleared.
TXmlNode* TXmlNode::NodeNew(std::string name) {
  auto node = std::make_unique<TXmlNode>(std::move(name));
  node->FParent = this;
  node->FDocument = FDocument;
  FNodes.push_back(std::move(node));
  return FNodes.back().get();
}

TXmlNode* TXmlNode::NodeAdd(std::unique_ptr<TXmlNode> node) {
  return NodeInsert(NodeCount(), std::move(node));
}

TXmlNode* TXmlNode::NodeInsert(int32_t index, std::unique_ptr<TXmlNode> node) {
  if (!node) return nullptr;
  // An index below 0 inserts at the front and one past the end appends, so the insertion cannot
  // fall outside the vector.
  index = std::clamp(index, 0, NodeCount());
  TXmlNode* raw = node.get();
  adopt(raw);
  FNodes.insert(FNodes.begin() + index, std::move(node));
  return raw;
}

TXmlNode* TXmlNode::NodeByName(std::string_view name) const {
  for (const auto& n : FNodes)
    if (rtl::SameText(n->FName, name)) return n.get();
  return nullptr;
}

TXmlNode* TXmlNode::NodeFindOrCreate(std::string_view name) {
  TXmlNode* n = NodeByName(name);
  return n ? n : NodeNew(std::string(name));
}

std::vector<TXmlNode*> TXmlNode::NodesByName(std::string_view name) const {
  std::vector<TXmlNode*> found;
  for (const auto& n : FNodes)
    if (rtl::SameText(n->FName, name)) found.push_back(n.get());
  return found;
}

int32_t TXmlNode::NodeIndexOf(const TXmlNode* node) const {
  for (size_t k = 0; k < FNodes.size(); ++k)
    if (FNodes[k].get() == node) return static_cast<int32_t>(k);
  return -1;
}

void TXmlNode::NodeDelete(int32_t index) {
  if (index >= 0 && index < NodeCount()) FNodes.erase(FNodes.begin() + index);
}

// Hands ownership to the caller with the subtree intact. A node that is not a direct child gives
// nullptr and changes nothing.
std::unique_ptr<TXmlNode> TXmlNode::NodeExtract(TXmlNode* node) {
  const int32_t k = NodeIndexOf(node);
  if (k < 0) return nullptr;
  std::unique_ptr<TXmlNode> taken = std::move(FNodes[k]);
  FNodes.erase(FNodes.begin() + k);
  TXmlNode detached;  // a parentless stand-in, so adopt() clears the document pointers
  detached.adopt(taken.get());
  // adopt has just made the local node the parent, and that node ends with this call, so the link
  // must be cleared.
  taken->FParent = nullptr;
  return taken;
}

void TXmlNode::NodesClear() { FNodes.clear(); }

void TXmlNode::Clear() {
  FNodes.clear();
  FAttributes.clear();
  FValue.clear();
}

bool TXmlNode::writeOnDefault() const { return FDocument ? FDocument->FWriteOnDefault : true; }

void TXmlNode::setChildValue(std::string_view name, std::string text) {
  NodeFindOrCreate(name)->FValue = std::move(text);
}

// With default-writing off, a value equal to def is left out. It comes back correctly only if the
// reader passes the same default, so defaults on the two sides must be kept in step. The other
// writers of single values follow the same rule.
void TXmlNode::WriteBool(std::string_view name, bool value, bool def) {
  if (writeOnDefault() || value != def) setChildValue(name, value ? "true" : "false");
}

void TXmlNode::WriteInteger(std::string_view name, int32_t value, int32_t def) {
  if (writeOnDefault() || value != def) setChildValue(name, formatInteger(value));
}

void TXmlNode::WriteHex(std::string_view name, int32_t value, int digits, int32_t def) {
  if (writeOnDefault() || value != def) setChildValue(name, formatHex(value, digits));
}

void TXmlNode::WriteColor(std::string_view name, vcl::TColor value, vcl::TColor def) {
  // A system colour is resolved first, so it reads back as a fixed colour and not as the system
  // index. clRed is stored as "$000000FF". The default test above compares the unresolved values.
  if (writeOnDefault() || value != def) setChildValue(name, formatHex(vcl::ColorToRGB(value), 8));
}

void TXmlNode::WriteFloat(std::string_view name, double value, double def) {
  if (!writeOnDefault() && value == def) return;
  // A node outside a document has no settings to ask, so it writes 6 significant digits and allows
  // exponents.
  const int digits = FDocument ? FDocument->FFloatSignificantDigits : 6;
  const bool sci = FDocument ? FDocument->FFloatAllowScientific : true;
  setChildValue(name, FloatToXmlText(value, digits, sci));
}

void TXmlNode::WriteString(std::string_view name, std::string_view value, std::string_view def) {
  if (writeOnDefault() || value != def) setChildValue(name, std::string(value));
}

void TXmlNode::WriteUnicodeString(std::string_view name, std::u16string_view value, std::u16string_view def) {
  if (writeOnDefault() || value != def) setChildValue(name, rtl::Utf16ToUtf8(value));
}

void TXmlNode::WritePen(std::string_view name, const vcl::TPen& pen) {
  TXmlNode* n = NodeFindOrCreate(name);
  n->WriteColor("Color", pen.GetColor());
  n->WriteInteger("Mode", pen.GetMode());
  n->WriteInteger("Style", pen.GetStyle());
  n->WriteInteger("Width", pen.GetWidth());
}

// Stores colour and style only; the brush's bitmap is not part of the stored form.
void TXmlNode::WriteBrush(std::string_view name, const vcl::TBrush& brush) {
  TXmlNode* n = NodeFindOrCreate(name);
  n->WriteColor("Color", brush.GetColor());
  n->WriteInteger("Style", brush.GetStyle());
}

// An attribute takes precedence over a child element of the same name. nullptr means that neither
// exists, which keeps a missing value apart from an empty one. The pointer refers into this node
// or its child, so it holds only until they change.
const std::string* TXmlNode::findValue(std::string_view name) const {
  const int k = findAttribute(name);
  if (k >= 0) return &FAttributes[k].value;
  const TXmlNode* n = NodeByName(name);
  return n ? &n->FValue : nullptr;
}

bool TXmlNode::ReadBool(std::string_view name, bool def) const {
  const std::string* text = findValue(name);
  return text ? parseBool(*text).value_or(def) : def;
}

int32_t TXmlNode::ReadInteger(std::string_view name, int32_t def) const {
  const std::string* text = findValue(name);
  return text ? parseInteger(*text).value_or(def) : def;
}

vcl::TColor TXmlNode::ReadColor(std::string_view name, vcl::TColor def) const {
  return ReadInteger(name, def);
}

double TXmlNode::ReadFloat(std::string_view name, double def) const {
  const std::string* text = findValue(name);
  double v;
  return text && XmlTextToFloat(*text, v) ? v : def;
}

std::string TXmlNode::ReadString(std::string_view name, std::string_view def) const {
  const std::string* text = findValue(name);
  return text ? *text : std::string(def);
}

std::u16string TXmlNode::ReadUnicodeString(std::string_view name, std::u16string_view def) const {
  const std::string* text = findValue(name);
  return text ? rtl::Utf8ToUtf16(*text) : std::u16string(def);
}

// Without the element the pen is left as it was, and each missing or unreadable part keeps its
// present value, because that value is passed as the default.
void TXmlNode::ReadPen(std::string_view name, vcl::TPen& pen) const {
  const TXmlNode* n = NodeByName(name);
  if (!n) return;
  pen.SetColor(n->ReadColor("Color", pen.GetColor()));
  const int32_t mode = n->ReadInteger("Mode", pen.GetMode());
  // The number comes from the document, so it is checked before the cast to the enum: the modes
  // run from 0 to 15, and a stored 16 is ignored.
  if (mode >= vcl::pmBlack && mode <= vcl::pmNotXor) pen.SetMode(static_cast<vcl::TPenMode>(mode));
  const int32_t style = n->ReadInteger("Style", pen.GetStyle());
  if (style >= vcl::psSolid && style <= vcl::psAlternate) pen.SetStyle(static_cast<vcl::TPenStyle>(style));
  pen.SetWidth(n->ReadInteger("Width", pen.GetWidth()));
}

void TXmlNode::ReadBrush(std::string_view name, vcl::TBrush& brush) const {
  const TXmlNode* n = NodeByName(name);
  if (!n) return;
  brush.SetColor(n->ReadColor("Color", brush.GetColor()));
  const int32_t style = n->ReadInteger("Style", brush.GetStyle());
  if (style >= vcl::bsSolid && style <= vcl::bsDiagCross)
    brush.SetStyle(static_cast<vcl::TBrushStyle>(style));
}

// Outside the readable layout the text is stored as one line. The readable form takes its
// indentation from the node's present depth, so a node should be in its place in the tree before
// it is filled.
void TXmlNode::BufferWrite(const void* data, size_t count) {
  std::string text = EncodeBase64(data, count);
  if (!FDocument || FDocument->FXmlFormat != xfReadable || text.empty()) {
    FValue = std::move(text);
    return;
  }
  // Line breaks are held as LF; the writer turns them into the document's line end.
  const std::string indent(static_cast<size_t>(TreeDepth()), '\t');
  std::string broken;
  // Room for each line's LF and indentation plus the closing one: 80 characters make lines of 76
  // and 4, which need 80 / 76 + 2 = 3 breaks.
  broken.reserve(text.size() + (text.size() / kBase64LineLength + 2) * (indent.size() + 1));
  for (size_t k = 0; k < text.size(); k += kBase64LineLength) {
    broken += '\n';
    broken += indent;
    broken.append(text, k, kBase64LineLength);
  }
  // The last break puts the end tag on its own line, level with the start tag.
  broken += '\n';
  broken += indent;
  FValue = std::move(broken);
}

void TXmlNode::BufferRead(void* data, size_t count) const {
  if (count == 0) return;
  // Data beyond count is ignored. If there is too little, the bytes found have already been
  // written to the buffer when the error is thrown.
  if (decodeBase64(FValue, static_cast<uint8_t*>(data), count) < count)
    throw EXmlError("missing data in binary stream");
}

size_t TXmlNode::BufferLength() const { return decodeBase64(FValue, nullptr, SIZE_MAX); }

std::string TXmlNode::GetBinaryString() const {
  std::string bytes(BufferLength(), '\0');
  decodeBase64(FValue, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}

// Writes the node and its subtree without an XML declaration, with indentation starting at 0
// wherever the node stands. Without a document the text is compact and uses CR LF.
std::string TXmlNode::WriteToString() const {
  std::string out;
  Writer w{out, FDocument && FDocument->FXmlFormat == xfReadable,
           eolOf(FDocument ? FDocument->FEolStyle : esCRLF)};
  w.element(*this, 0);
  return out;
}

// ---------------------------------------------------------------------------------------------
// TNativeXml

TNativeXml::TNativeXml(std::string rootName) : FRoot(std::make_unique<TXmlNode>(std::move(rootName))) {
  // The nodes keep this raw address, so the document has to stay where it is for as long as they
  // live.
  FRoot->FDocument = this;
}

TNativeXml::~TNativeXml() = default;

// Pointers to nodes of the old tree become invalid here, while the document's format settings
// stay.
void TNativeXml::Clear() {
  FRoot = std::make_unique<TXmlNode>();
  FRoot->FDocument = this;
}

void TNativeXml::SetFloatSignificantDigits(int value) { FFloatSignificantDigits = std::clamp(value, 1, 17); }

std::string TNativeXml::SaveToString() const {
  const std::string_view eol = eolOf(FEolStyle);
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  out += eol;
  Writer w{out, FXmlFormat == xfReadable, eol};
  w.element(*FRoot, 0);
  return out;
}

void TNativeXml::SaveToStream(rtl::TStream& stream) const {
  const std::string text = SaveToString();
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

// Writes a temporary file and renames it over the target, so an error on the way leaves an
// existing file as it was. The temporary file lies in the target's own folder, because a rename
// cannot cross file systems.
void TNativeXml::SaveToFile(const std::string& fileName) const {
  const std::string text = SaveToString();
  std::string folder = rtl::ExtractFilePath(fileName);
  if (folder.empty()) folder = "./";
  std::string prefix = ".";
  prefix += rtl::ExtractFileName(fileName);
  prefix += '.';
  const std::string temp = rtl::CreateTempFile(folder, prefix);
  if (temp.empty()) throw rtl::EFCreateError("Cannot create file \"" + fileName + "\"");
  try {
    {
      // The inner block closes the file before its mode is set and it is renamed.
      rtl::TFileStream file(temp, rtl::fmCreate);
      file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    }
    // The temporary file is private; give the result the mode the file had, or the usual one.
    struct stat st {};
    mode_t mode;
    if (::stat(fileName.c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
    } else {
      // The mask can be read only by setting it, so it is put back at once. With the common mask
      // 022 a new file gets 0666 & ~022 = 0644.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    ::chmod(temp.c_str(), mode);
    if (std::rename(temp.c_str(), fileName.c_str()) != 0)
      throw rtl::EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
  } catch (...) {
    // Covers failures in writing as well as in renaming: the temporary file is removed and the
    // error goes on to the caller.
    std::remove(temp.c_str());
    throw;
  }
}

void TNativeXml::LoadFromString(std::string_view text) {
  if (startsWith(text, 0, "\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string renamed;
  // The view now points into "renamed", which is why that string is declared outside the condition
  // and lives until the parsing is done.
  if (renameEmptyNames(text, renamed)) text = renamed;
  pugi::xml_document doc;
  // No attribute white-space conversion: our line breaks in attribute values must survive.
  const unsigned options =
      pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_ws_pcdata_single;
  // Among the options, line-end folding undoes the writer's CR LF. Blank text is kept only where
  // it is an element's sole content, so indentation between elements vanishes but a value of
  // spaces survives.
  const pugi::xml_parse_result result =
      doc.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!result)
    throw EXmlError(rtl::Format("XML parse error: %s at offset %lld", result.description(),
                                static_cast<long long>(result.offset)));
  const pugi::xml_node first =
      doc.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
  if (!first) throw EXmlError("XML document has no root element");
  for (pugi::xml_node n = first.next_sibling(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) throw EXmlError("XML document has more than one root element");
  // Everything that can reject the text comes before the old root is released, so a failed load
  // leaves the document as it was.
  std::unique_ptr<TXmlNode> root = convertTree(first);
  root->FDocument = nullptr;
  FRoot.reset();
  FRoot = std::move(root);
  TXmlNode holder;  // sets the document pointer through the whole new tree
  holder.FDocument = this;
  holder.adopt(FRoot.get());
  // adopt made the holder the root's parent; the holder ends with this call, and a root must have
  // no parent, since TreeDepth counts along these links.
  FRoot->FParent = nullptr;
}

void TNativeXml::LoadFromStream(rtl::TStream& stream) {
  // Reads from the current position to the end, not from the start. A position past the end gives
  // a negative count, which is treated as empty text.
  const int64_t count = stream.GetSize() - stream.GetPosition();
  std::string text(static_cast<size_t>(std::max<int64_t>(count, 0)), '\0');
  stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  LoadFromString(text);
}

void TNativeXml::LoadFromFile(const std::string& fileName) {
  rtl::TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  LoadFromStream(file);
}

}  // namespace vistrel::xml
