/*
 * Holds an INI file as a list of sections, each a list of lines, so that lookups, edits and the
 * rewrite work on the same structure. Loading reads the file within a size limit, checks that it
 * is UTF-8 text without NUL bytes, and only then parses it. Reads go through a section index and,
 * in long sections, a key index; both store positions, so code that shifts sections or lines must
 * rebuild or drop them. Edits stay in memory until UpdateFile writes the text out, and the load
 * state decides whether the old file is first set aside.
 */
#include "platform/ini/IniFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::ini {
namespace {

// The result is a view into the caller's text and lives no longer than that text. Text of blanks
// alone gives an empty view.
std::string_view trimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// The index key of a section or key name: SameText's ASCII case folded away.
std::string folded(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A break left in a value would split it on the next load: "a\n[b]" would come back as the value
// "a" and a new section "b". Each break character becomes one blank, so "\r\n" gives two.
std::string oneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// Reads a whole regular file of at most kMaxIniFileSize bytes. Returns false with the reason in
// note; a missing file is no failure but leaves exists false.
bool readWholeFile(const std::string& fileName, std::string& out, bool& exists, std::string& note) {
  exists = false;
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the regular-file check
  // below then refuses it.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Only a missing path counts as no file. Other errors, such as denied permission, report an
    // existing file, which load marks as damaged.
    if (errno == ENOENT || errno == ENOTDIR) return true;
    exists = true;
    note = std::strerror(errno);
    return false;
  }
  exists = true;
  struct stat st {};
  bool ok = true;
  if (::fstat(fd, &st) != 0) {
    note = std::strerror(errno);
    ok = false;
  } else if (!S_ISREG(st.st_mode)) {
    note = "not a regular file";
    ok = false;
  } else if (static_cast<uint64_t>(st.st_size) > kMaxIniFileSize) {
    note = "larger than " + std::to_string(kMaxIniFileSize >> 20) + " MiB";
    ok = false;
  }
  if (ok) {
    // One byte more than the file's size tells a file that grew since fstat.
    out.resize(static_cast<size_t>(st.st_size) + 1);
    // A 100-byte file gets a 101-byte buffer: 100 bytes arrive, the next read returns 0, and the
    // unfilled last byte shows that the file did not grow.
    size_t got = 0;
    while (got < out.size()) {
      const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        note = std::strerror(errno);
        ok = false;
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    // A file that grew since fstat is read on to its end, within the limit.
    while (ok && got == out.size() && got <= kMaxIniFileSize) {
      // Doubling stops at one byte past the limit, enough for the check below to tell an oversized
      // file from one that just fits.
      out.resize(std::min<size_t>(out.size() * 2, kMaxIniFileSize + 1));
      const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        if (!ok) note = std::strerror(errno);
        break;
      }
      got += static_cast<size_t>(n);
    }
    if (ok && got > kMaxIniFileSize) {
      note = "larger than " + std::to_string(kMaxIniFileSize >> 20) + " MiB";
      ok = false;
    }
    // Cuts off the spare room, and leaves nothing of a partly read file when reading failed.
    out.resize(ok ? got : 0);
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The lead byte is itself counted in end - p, so a sequence needs extra + 1 bytes. A lone 0xC3
    // at the end has 1 <= 1 and is refused before p[1] is touched.
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // kMin is indexed by the number of continuation bytes. C0 80 decodes to 0, below 0x80, so it
    // is refused as overlong; F4 90 80 80 gives 0x110000, past the last code point.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += extra + 1;
  }
  return true;
}

TMemIniFile::TMemIniFile(const std::string& fileName) : FFileName(fileName) { load(); }

void TMemIniFile::load() {
  FSections.clear();
  FSectionIndex.clear();
  FLoadNote.clear();
  FLoadState = TIniLoadState::lsNone;
  if (FFileName.empty()) return;
  std::string text, reason;
  bool exists = false;
  // Nothing to do here: reason is already set, and the content checks are skipped.
  if (!readWholeFile(FFileName, text, exists, reason)) {
  } else if (!exists) {
    return;
  } else if (text.find('\0') != std::string::npos) {
    reason = "it holds binary data";
  } else if (!IsValidUtf8(text)) {
    reason = "it is not UTF-8 text";
  }
  if (!reason.empty()) {
    FLoadState = TIniLoadState::lsDamaged;
    FLoadNote = "The file \"" + FFileName + "\" cannot be read (" + reason + "); its defaults are used.";
    return;
  }
  SetText(text);
  FLoadState = TIniLoadState::lsLoaded;
}

void TMemIniFile::SetText(std::string_view text) {
  FSections.clear();
  FSectionIndex.clear();
  // The mark is not kept, so GetText returns the text without it.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  TSection* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = trimBlanks(line);
    // Blanks around the brackets are dropped but those inside belong to the name. The length test
    // keeps a lone "[" or "]" from reaching the substr below with a length that wraps around.
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      addSection({std::string(trimmed.substr(1, trimmed.size() - 2)), true, {}, {}, false});
      // Taken anew after each addSection, since growing FSections may move the sections.
      current = &FSections.back();
      continue;
    }
    // Lines ahead of the first header go into a section without one. It is left out of the index,
    // so lookups by name do not reach it, but GetText still writes its lines.
    if (!current) {
      addSection({std::string(), false, {}, {}, false});
      current = &FSections.back();
    }
    TLine entry;
    entry.Raw = std::string(line);
    const size_t eq = line.find('=');
    if (!trimmed.empty() && trimmed.front() != ';' && trimmed.front() != '#' &&
        eq != std::string_view::npos) {
      // The first "=" divides the line: "a = b=c" gives the key "a" and the value " b=c". A line
      // such as "=x" has no key and is kept as a raw line.
      const std::string_view key = trimBlanks(line.substr(0, eq));
      if (!key.empty()) {
        entry.IsKey = true;
        entry.Key = std::string(key);
        entry.Value = std::string(line.substr(eq + 1));
      }
    }
    current->Lines.push_back(std::move(entry));
  }
}

std::string TMemIniFile::GetText() const {
  std::string out;
  for (const TSection& s : FSections) {
    if (s.HasHeader) out += "[" + s.Name + "]\n";
    for (const TLine& l : s.Lines) {
      // A key line nobody wrote keeps its own spelling.
      if (l.IsKey && l.Raw.empty())
        out += l.Key + "=" + l.Value + "\n";
      else
        out += l.Raw + "\n";
    }
  }
  return out;
}

void TMemIniFile::addSection(TSection section) {
  // The size before the push is the new section's position. emplace leaves an existing entry
  // alone, so the first of two equal names stays the one found.
  if (section.HasHeader) FSectionIndex.emplace(folded(section.Name), FSections.size());
  FSections.push_back(std::move(section));
}

void TMemIniFile::indexSections() {
  FSectionIndex.clear();
  for (size_t i = 0; i < FSections.size(); ++i)
    if (FSections[i].HasHeader) FSectionIndex.emplace(folded(FSections[i].Name), i);
}

const TMemIniFile::TLine* TMemIniFile::findKey(const TSection& s, std::string_view key) {
  // A short section is quicker searched than indexed.
  constexpr size_t cIndexedLines = 16;
  // Both ways of searching must agree: SameText here and folded below ignore ASCII case alike, and
  // emplace keeps the first duplicate, as this loop does.
  if (s.Lines.size() <= cIndexedLines) {
    for (const TLine& l : s.Lines)
      if (l.IsKey && rtl::SameText(l.Key, key)) return &l;
    return nullptr;
  }
  if (!s.KeysIndexed) {
    s.KeyIndex.clear();
    for (size_t i = 0; i < s.Lines.size(); ++i)
      if (s.Lines[i].IsKey) s.KeyIndex.emplace(folded(s.Lines[i].Key), i);
    s.KeysIndexed = true;
  }
  const auto it = s.KeyIndex.find(folded(key));
  return it == s.KeyIndex.end() ? nullptr : &s.Lines[it->second];
}

// The pointer goes stale once a section is added or erased.
TMemIniFile::TSection* TMemIniFile::findSection(std::string_view name) {
  const auto it = FSectionIndex.find(folded(name));
  return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

const TMemIniFile::TSection* TMemIniFile::findSection(std::string_view name) const {
  return const_cast<TMemIniFile*>(this)->findSection(name);
}

TMemIniFile::TSection& TMemIniFile::sectionForWrite(std::string_view name) {
  const std::string clean = oneLine(name);
  if (TSection* s = findSection(clean)) return *s;
  // A blank line keeps a new section apart from the one before it.
  if (!FSections.empty()) {
    TSection& last = FSections.back();
    // DeleteKey can leave the headerless section without lines. It then prints nothing, so no
    // blank line is needed after it.
    const bool empty = last.Lines.empty() && !last.HasHeader;
    if (!empty &&
        (last.Lines.empty() || last.Lines.back().IsKey || !trimBlanks(last.Lines.back().Raw).empty()))
      last.Lines.push_back({});
  }
  addSection({clean, true, {}, {}, false});
  return FSections.back();
}

bool TMemIniFile::SectionExists(std::string_view section) const { return findSection(section) != nullptr; }

bool TMemIniFile::ValueExists(std::string_view section, std::string_view ident) const {
  return FindString(section, ident).has_value();
}

std::vector<std::string> TMemIniFile::ReadSections() const {
  std::vector<std::string> out;
  for (const TSection& s : FSections)
    if (s.HasHeader) out.push_back(s.Name);
  return out;
}

std::vector<std::string> TMemIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> out;
  if (const TSection* s = findSection(section))
    for (const TLine& l : s->Lines)
      if (l.IsKey) out.push_back(l.Key);
  return out;
}

std::vector<std::pair<std::string, std::string>> TMemIniFile::ReadSectionValues(
    std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  if (const TSection* s = findSection(section))
    for (const TLine& l : s->Lines)
      if (l.IsKey) out.emplace_back(l.Key, l.Value);
  return out;
}

std::optional<std::string> TMemIniFile::FindString(std::string_view section, std::string_view ident) const {
  const TSection* s = findSection(section);
  if (!s) return std::nullopt;
  const TLine* l = findKey(*s, trimBlanks(ident));
  if (!l) return std::nullopt;
  return l->Value;
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view ident,
                                    const std::string& def) const {
  return FindString(section, ident).value_or(def);
}

int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view ident, int32_t def) const {
  const auto text = FindString(section, ident);
  if (!text) return def;
  return rtl::TryStrToInt(*text).value_or(def);
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const {
  // The default travels as 1 or 0, so a missing or non-integer value comes back as def.
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

double TMemIniFile::ReadFloat(std::string_view section, std::string_view ident, double def) const {
  const auto found = FindString(section, ident);
  if (!found) return def;
  std::string text(trimBlanks(*found));
  // Files written where the decimal separator is a comma read the same.
  if (text.find('.') == std::string::npos) {
    const size_t comma = text.find(',');
    // Only a single comma is taken as the decimal separator: "1,5" becomes "1.5", while "1,234,5"
    // is left as it is.
    if (comma != std::string::npos && text.find(',', comma + 1) == std::string::npos) text[comma] = '.';
  }
  const auto value = rtl::TryStrToFloat(text);
  if (!value || !std::isfinite(*value)) return def;
  return *value;
}

void TMemIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  TSection& s = sectionForWrite(section);
  // The trimmed view points into oneLine's temporary, so it is copied into a string within the
  // same statement.
  const std::string key = std::string(trimBlanks(oneLine(ident)));
  const std::string text = oneLine(value);
  if (const TLine* found = findKey(s, key)) {
    // findKey returns a const line; its offset gives the writable one. The line stays where it is,
    // so the key index remains valid.
    TLine& l = s.Lines[static_cast<size_t>(found - s.Lines.data())];
    l.Value = text;
    // With Raw empty, GetText builds the line from Key and Value. Key keeps the spelling the file
    // had.
    l.Raw.clear();
    return;
  }
  TLine entry;
  entry.IsKey = true;
  entry.Key = key;
  entry.Value = text;
  // After the section's last key, so that blank lines and comments closing it stay at its end.
  auto at = s.Lines.end();
  while (at != s.Lines.begin() && !(at - 1)->IsKey && trimBlanks((at - 1)->Raw).empty()) --at;
  s.Lines.insert(at, std::move(entry));
  // The insertion may have shifted lines, so the stored positions can no longer be used.
  s.KeysIndexed = false;
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view ident, int32_t value) {
  WriteString(section, ident, std::to_string(value));
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

void TMemIniFile::WriteFloat(std::string_view section, std::string_view ident, double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  WriteString(section, ident, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

void TMemIniFile::WriteSingle(std::string_view section, std::string_view ident, float value) {
  char buf[64];
  // The float overload matters: 0.1f gives "0.1", whereas widened to double it would give
  // "0.10000000149011612".
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  WriteString(section, ident, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view ident) {
  TSection* s = findSection(section);
  if (!s) return;
  const std::string_view key = trimBlanks(ident);
  for (auto it = s->Lines.begin(); it != s->Lines.end(); ++it)
    if (it->IsKey && rtl::SameText(it->Key, key)) {
      // Only the first match goes. With "a=1" and "a=2" in the section, a later lookup of "a"
      // finds "2".
      s->Lines.erase(it);
      s->KeysIndexed = false;
      return;
    }
}

void TMemIniFile::EraseSection(std::string_view section) {
  for (auto it = FSections.begin(); it != FSections.end(); ++it)
    if (it->HasHeader && rtl::SameText(it->Name, section)) {
      FSections.erase(it);
      // Sections after the erased one moved down by one. Rebuilding also lets a later section of
      // the same name be found.
      indexSections();
      return;
    }
}

// The file name and load state stay, so UpdateFile after this still sets a damaged file aside.
void TMemIniFile::Clear() {
  FSections.clear();
  FSectionIndex.clear();
}

void TMemIniFile::UpdateFile() {
  if (FFileName.empty()) throw rtl::EFCreateError("Cannot create file \"\".");
  // The new text is written before the damaged file is moved, so a failed write leaves that file
  // under its own name.
  rtl::TSafeFileWriter writer(FFileName);
  writer.Stream().WriteString(GetText());
  if (FLoadState == TIniLoadState::lsDamaged) {
    // The rename replaces an earlier ".damaged" file. A source that has vanished meanwhile is
    // accepted, as nothing is left to keep.
    const std::string aside = FFileName + ".damaged";
    if (::rename(FFileName.c_str(), aside.c_str()) != 0 && errno != ENOENT)
      throw rtl::EFCreateError("Cannot create file \"" + aside + "\". " + std::strerror(errno));
    // Keeps a later UpdateFile from moving the newly written file over the damaged copy.
    FLoadState = TIniLoadState::lsLoaded;
  }
  writer.Commit();
}

}  // namespace vistrel::ini
