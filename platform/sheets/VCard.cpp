/*
 * Turns vCard bytes into a sheet with one row per card, and rows back into vCard text, with the
 * caller's fields mapping properties to columns both ways. Reading joins folded lines into logical
 * ones, splits each into a name, types and a raw value, then places the value in the row of the
 * open card. Values stay escaped until they are split, because a semicolon separates parts only
 * while it is unescaped. A row reaches the sheet only at END:VCARD, once its name is settled and
 * the limits are checked. Writing escapes the cells first and folds the finished lines last.
 */
#include "platform/sheets/VCard.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/TextTable.h"

namespace vistrel::sheets {
namespace {

struct TLine {
  std::string Name;             // upper case, group removed
  std::set<std::string> Types;  // lower case
  bool QuotedPrintable = false;
  std::string Value;            // raw, still escaped
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each "=" with two hex digits becomes one byte, so "=C3=A9" gives the two bytes of one UTF-8
// character. An "=" without two hex digits after it stays as it is. The character set is judged on
// the whole result, since a single byte may be only part of a character.
std::string decodeQuotedPrintable(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '=' && i + 2 < s.size() + 0 && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  // Old cards name their character set; what is not UTF-8 is read as the Central European one.
  return IsValidUtf8(out) ? out : DecodeText(out);
}

// Parts split at unescaped separators, each unescaped.
std::vector<std::string> splitValue(std::string_view value, char separator) {
  // Starts with one part, so even an empty value gives one empty part and callers may take the
  // first without a check.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // With ';' as separator, "a\;b;c" gives "a;b" and "c". A backslash that ends the value has
    // nothing to escape and is kept as text.
    if (c == '\\' && i + 1 < value.size()) {
      const char n = value[++i];
      parts.back() += (n == 'n' || n == 'N') ? '\n' : n;
    } else if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

std::string unescape(std::string_view value) { return splitValue(value, '\0').front(); }

// The reverse of splitValue for one part. Carriage returns are dropped, so a CR LF inside a cell
// is written as a single "\n" escape.
std::string escape(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\\' || c == ',' || c == ';') out += '\\', out += c;
    else if (c == '\n') out += "\\n";
    else if (c != '\r') out += c;
  }
  return out;
}

// Splits a logical line such as "item1.TEL;TYPE=work,voice:123" into the name TEL, the types
// "work" and "voice" and the value "123". The value is left raw because its escapes can be read
// only after any quoted-printable decoding.
TLine parseLine(std::string_view line) {
  TLine result;
  // The name and parameters end at the first colon outside a quoted parameter value.
  size_t colon = std::string_view::npos;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    else if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  // A line without a colon comes back with an empty name and value, and ReadVCards passes over it
  // as an empty value.
  if (colon == std::string_view::npos) return result;
  const std::string_view head = line.substr(0, colon);
  result.Value = std::string(line.substr(colon + 1));
  std::vector<std::string> parts = splitValue(head, ';');
  std::string name = rtl::UpperCase(rtl::Trim(parts[0]));
  if (const size_t dot = name.find('.'); dot != std::string::npos) name.erase(0, dot + 1);
  result.Name = name;
  for (size_t p = 1; p < parts.size(); ++p) {
    const std::string param = parts[p];
    const size_t eq = param.find('=');
    // Without "=" eq is npos, and substr then gives the whole parameter, so a bare word lands in
    // key.
    const std::string key = rtl::UpperCase(rtl::Trim(param.substr(0, eq)));
    std::string value = eq == std::string::npos ? std::string() : param.substr(eq + 1);
    // Quotes go before the list is split, so TYPE="work,voice" gives the same two types as
    // TYPE=work,voice.
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    if (eq == std::string::npos) {
      // 2.1 names its types and its encoding bare.
      if (key == "QUOTED-PRINTABLE") result.QuotedPrintable = true;
      else result.Types.insert(rtl::LowerCase(key));
    } else if (key == "TYPE") {
      for (const std::string& t : splitValue(value, ',')) result.Types.insert(rtl::LowerCase(rtl::Trim(t)));
    } else if (key == "ENCODING" && rtl::SameText(rtl::Trim(value), "QUOTED-PRINTABLE")) {
      result.QuotedPrintable = true;
    }
  }
  return result;
}

// The head of a logical line (before its first colon) names quoted-printable.
bool namesQuotedPrintable(const std::string& line) {
  const size_t colon = line.find(':');
  return rtl::UpperCase(line.substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
}

// Logical lines: folded continuations (a blank or a tab first) joined, and 2.1's quoted-printable
// soft breaks. Whether a line is quoted-printable is decided once, when its head is whole, so a
// long run of soft breaks costs no more than its bytes.
std::vector<std::string> unfold(std::string_view text, const TSheetLimits& limits) {
  std::vector<std::string> lines;
  bool quotedPrintable = false;
  // False until the current logical line has its colon. The head itself may be folded, so its
  // encoding cannot be judged from the first physical line alone.
  bool headWhole = false;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    if (continuation && !lines.empty()) {
      lines.back().append(line.substr(1));
    } else if (!lines.empty() && quotedPrintable && !lines.back().empty() && lines.back().back() == '=') {
      // The "=" is only the mark of the soft break, so it is removed before the next line is
      // joined on.
      lines.back().pop_back();
      lines.back().append(line);
    } else {
      lines.emplace_back(line);
      headWhole = false;
    }
    if (!headWhole && lines.back().find(':') != std::string::npos) {
      quotedPrintable = namesQuotedPrintable(lines.back());
      headWhole = true;
    } else if (!headWhole) {
      // Until the new head is whole, the answer for the previous logical line must not carry over,
      // or a trailing "=" would wrongly pull in the next line.
      quotedPrintable = false;
    }
    // Tested after every join, so a line built from many short continuations is stopped as soon as
    // it passes the bound.
    if (lines.back().size() > limits.MaxCellBytes)
      throw ESheetError(rtl::Format("A line of the file is longer than %zu bytes", limits.MaxCellBytes));
    if (end == text.size()) break;
    pos = end + 1;
  }
  return lines;
}

// Appends the line in pieces of at most 75 bytes, each ended by CR LF. Later pieces carry 74 bytes
// because their leading blank counts too: 160 ASCII bytes go out as 75, 74 and 11.
void fold(std::string& out, const std::string& line) {
  size_t i = 0;
  bool first = true;
  while (i < line.size() || first) {
    const size_t room = first ? size_t{75} : size_t{74};
    size_t take = std::min(line.size() - i, room);
    // Never inside a character; bytes that are no character's go as they are, so every step takes one.
    while (take > 0 && i + take < line.size() && (static_cast<unsigned char>(line[i + take]) & 0xC0) == 0x80) --take;
    // Stepping back reached zero, which means the whole piece was continuation bytes. Taking the
    // full piece keeps the loop moving.
    if (take == 0) take = std::min(line.size() - i, room);
    if (!first) out += ' ';
    out.append(line, i, take);
    out += "\r\n";
    i += take;
    first = false;
  }
}

// A value as a note quotes it.
std::string shortened(const std::string& value) {
  const std::string cut = CutToChars(value, 60);
  return cut.size() < value.size() ? cut + "..." : cut;
}

// What a card holds for its own sake, never a contact's value.
const std::set<std::string> kIgnored = {"BEGIN", "END", "VERSION", "PRODID", "UID", "REV", "FN", "N", "KIND", "SOURCE"};

}  // namespace

TSheet ReadVCards(std::string_view bytes, const std::vector<TVCardField>& fields, const TSheetLimits& limits) {
  if (bytes.size() > limits.MaxFileBytes)
    throw ESheetError(rtl::Format("The file is larger than %zu bytes", limits.MaxFileBytes));
  TSheet sheet;
  const std::vector<std::string> lines = unfold(DecodeText(bytes, &sheet.Notes), limits);
  TSheetRow header;
  for (const TVCardField& f : fields) header.push_back(f.Column);
  sheet.Rows.push_back(header);
  bool inCard = false;
  // Counts the cards begun so far. Notes use cards + 1 as the row, since the header is row 1 and
  // the first card is row 2.
  size_t cards = 0;
  TSheetRow row;
  // Kept apart from the cell texts, because a field can be taken and still hold an empty text when
  // its part of a structured value is missing.
  std::vector<bool> filled;
  std::string givenFamilyName;
  bool haveName = false;
  std::set<std::string> skipped;  // properties of the card no field takes
  TSheetBudget budget(limits);
  for (const std::string& raw : lines) {
    if (rtl::Trim(raw).empty()) continue;
    TLine line = parseLine(raw);
    if (line.Name == "BEGIN" && rtl::SameText(rtl::Trim(line.Value), "VCARD")) {
      // The counter has not moved yet, so the message names the card that was left open, not the
      // one beginning here.
      if (inCard) throw ESheetError(rtl::Format("Card %zu has no END:VCARD", cards));
      inCard = true;
      ++cards;
      CheckRowCount(cards, limits);
      row.assign(fields.size(), std::string());
      filled.assign(fields.size(), false);
      givenFamilyName.clear();
      haveName = false;
      skipped.clear();
      continue;
    }
    if (!inCard) continue;
    if (line.Name == "END" && rtl::SameText(rtl::Trim(line.Value), "VCARD")) {
      // One note per card lists the unclaimed properties; the set names each once, in alphabetical
      // order.
      if (!skipped.empty()) {
        std::string names;
        for (const std::string& n : skipped) names += (names.empty() ? "" : ", ") + n;
        AddNote(sheet, cards + 1, 0, rtl::Format("No field takes %s; left out", names.c_str()), limits);
      }
      // Done at the end of the card because N may stand before FN, and a real FN must win whatever
      // the order.
      if (!haveName && !givenFamilyName.empty())
        for (size_t f = 0; f < fields.size(); ++f)
          if (fields[f].Property == "FN" && !filled[f]) row[f] = givenFamilyName, filled[f] = true;
      CheckRow(row, limits);
      budget.AddRow(row);
      sheet.Rows.push_back(std::move(row));
      // A moved-from row has no specified content, so it is cleared; the next BEGIN sizes it
      // again.
      row.clear();
      inCard = false;
      continue;
    }
    // Must come before any splitting or unescaping, since encoded bytes may stand for separators
    // and backslashes.
    if (line.QuotedPrintable) line.Value = decodeQuotedPrintable(line.Value);
    if (line.Name == "FN" && !rtl::Trim(unescape(line.Value)).empty()) haveName = true;
    if (line.Name == "N") {
      const std::vector<std::string> n = splitValue(line.Value, ';');
      const std::string family = rtl::Trim(n[0]), given = n.size() > 1 ? rtl::Trim(n[1]) : std::string();
      // "Novak;Jan;;;" gives "Jan Novak". The outer trim removes the blank left over when either
      // name is missing.
      givenFamilyName = rtl::Trim(given + " " + family);
    }
    // The field typed for this line; a line whose type has no field goes to the first empty
    // fallback of its property. One that finds its field taken is left out, noted: it never moves
    // into a field of another type.
    const auto leftOut = [&](const std::string& what) {
      AddNote(sheet, cards + 1, 0, rtl::Format("The %s value \"%s\" has no free field and was left out", line.Name.c_str(), shortened(what).c_str()),
              limits);
    };
    // An empty value takes no field: a later line of the same kind may fill it.
    const std::vector<std::string> valueParts = splitValue(line.Value, ';');
    if (std::all_of(valueParts.begin(), valueParts.end(), [](const std::string& p) { return rtl::Trim(p).empty(); }))
      continue;
    bool property = false, typed = false;
    // fields.size() stands for no field found, here and in the tests below.
    size_t target = fields.size();
    for (size_t f = 0; f < fields.size(); ++f) {
      if (!rtl::SameText(fields[f].Property, line.Name)) continue;
      property = true;
      if (!fields[f].Type.empty() && line.Types.count(rtl::LowerCase(fields[f].Type))) {
        // Set even when the matching field is already filled; that is what keeps a second work
        // number out of the fallback below.
        typed = true;
        if (!filled[f] && target == fields.size()) target = f;
      }
    }
    if (!property) {
      if (!kIgnored.count(line.Name)) skipped.insert(line.Name);
      continue;
    }
    // Untyped fields count as fallbacks too. With TEL fields "work" and "cell", the second marked
    // Fallback, a "home" number goes to "cell" if that is still empty.
    for (size_t f = 0; f < fields.size() && target == fields.size() && !typed; ++f)
      if (!filled[f] && rtl::SameText(fields[f].Property, line.Name) && (fields[f].Fallback || fields[f].Type.empty()))
        target = f;
    if (target == fields.size()) {
      const std::string value = unescape(line.Value);
      if (!rtl::Trim(value).empty()) leftOut(value);
      continue;
    }
    const bool structured = fields[target].Component >= 0;
    if (!structured) {
      row[target] = unescape(line.Value);
      filled[target] = true;
      continue;
    }
    // Every field of this property and type takes its part of the one value; the parts no field
    // takes are noted.
    const std::vector<std::string> parts = splitValue(line.Value, ';');
    std::vector<bool> taken(parts.size());
    // Matching follows the chosen field's type, not the line's, so an address that lands in a
    // fallback field also fills that field's siblings. From ";;Main 1;Brno;;60200;" components 2
    // and 3 take "Main 1" and "Brno", and part 6, "60200", is noted if no field takes it.
    for (size_t f = 0; f < fields.size(); ++f) {
      if (filled[f] || fields[f].Property != fields[target].Property || fields[f].Type != fields[target].Type ||
          fields[f].Component < 0)
        continue;
      const size_t c = static_cast<size_t>(fields[f].Component);
      row[f] = c < parts.size() ? parts[c] : std::string();
      if (c < parts.size()) taken[c] = true;
      // Marked even when the value was too short to have this part, so a later address cannot mix
      // its parts into this one.
      filled[f] = true;
    }
    for (size_t c = 0; c < parts.size(); ++c)
      if (!taken[c] && !rtl::Trim(parts[c]).empty())
        AddNote(sheet, cards + 1, 0,
                rtl::Format("Part %zu of %s, \"%s\", has no field and was left out", c + 1,
                            line.Name.c_str(), shortened(parts[c]).c_str()),
                limits);
  }
  // The input ended inside a card; the whole read fails rather than returning the cards before it.
  if (inCard) throw ESheetError(rtl::Format("Card %zu has no END:VCARD", cards));
  if (cards == 0) throw ESheetError("The file holds no vCard");
  return sheet;
}

std::string WriteVCards(const std::vector<TSheetRow>& rows, const std::vector<TVCardField>& fields,
                        TVCardVersion version) {
  const bool v4 = version == TVCardVersion::vc40;
  std::string out;
  for (const TSheetRow& row : rows) {
    // A row shorter than the field list reads as having empty cells at its end.
    const auto cell = [&](size_t f) -> std::string { return f < row.size() ? row[f] : std::string(); };
    out += "BEGIN:VCARD\r\n";
    out += v4 ? "VERSION:4.0\r\n" : "VERSION:3.0\r\n";
    std::string name;
    for (size_t f = 0; f < fields.size(); ++f)
      if (fields[f].Property == "FN") name = cell(f);
    fold(out, "FN:" + escape(name));
    // "Jan Maria Novak" becomes "N:Novak;Jan Maria;;;", and a single word is taken as the family
    // name.
    if (!v4) {
      const std::string trimmed = rtl::Trim(name);
      const size_t space = trimmed.rfind(' ');
      const std::string family = space == std::string::npos ? trimmed : trimmed.substr(space + 1);
      const std::string given = space == std::string::npos ? std::string() : trimmed.substr(0, space);
      fold(out, "N:" + escape(family) + ";" + escape(given) + ";;;");
    }
    std::set<std::pair<std::string, std::string>> written;
    for (size_t f = 0; f < fields.size(); ++f) {
      const TVCardField& field = fields[f];
      if (field.Property == "FN") continue;
      std::string value;
      bool any = false;
      if (field.Component >= 0) {
        // Fields sharing a property and type form one line, written where the first of them
        // stands; the others are skipped here.
        if (!written.insert({field.Property, field.Type}).second) continue;
        std::map<int, std::string> parts;
        int last = 0;
        for (size_t g = 0; g < fields.size(); ++g)
          if (fields[g].Property == field.Property && fields[g].Type == field.Type && fields[g].Component >= 0) {
            parts[fields[g].Component] = cell(g);
            any = any || !cell(g).empty();
            last = std::max(last, fields[g].Component);
          }
        // ADR has seven parts whatever we fill.
        if (field.Property == "ADR") last = std::max(last, 6);
        // Indexing the map creates an empty part for each gap, so street "Main 1" and city "Brno"
        // give ";;Main 1;Brno;;;". Parts are escaped one by one to leave the joining semicolons
        // bare.
        for (int c = 0; c <= last; ++c) value += (c ? ";" : "") + escape(parts[c]);
      } else {
        value = escape(cell(f));
        any = !cell(f).empty();
      }
      if (!any) continue;
      std::string head = field.Property;
      if (!field.Type.empty()) head += ";TYPE=" + (v4 ? rtl::LowerCase(field.Type) : rtl::UpperCase(field.Type));
      fold(out, head + ":" + value);
    }
    out += "END:VCARD\r\n";
  }
  return out;
}

}  // namespace vistrel::sheets
