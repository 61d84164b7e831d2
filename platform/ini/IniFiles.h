// INI files held in memory: sections of "key=value" lines, read and written by our own code so
// that foreign keys, their order, comments and odd section names (" ") survive a rewrite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace vistrel::ini {

// The largest INI file we read; settings, history and language files are far smaller.
constexpr size_t kMaxIniFileSize = 4u << 20;

// Checks that text is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool IsValidUtf8(std::string_view text);

// How reading a file went.
enum class TIniLoadState {
  lsNone,     // no file named, or the file does not exist
  lsLoaded,   // read
  lsDamaged,  // exists but is unreadable, too large, binary or not UTF-8: taken as empty
};

// One INI file in memory. Sections and keys are matched without regard to ASCII case, otherwise
// exactly as written (blanks inside the brackets included); keys are trimmed, values are kept as
// they stand. The first of duplicate sections or keys is the one read and written.
class TMemIniFile {
 public:
  TMemIniFile() = default;
  // Reads fileName when it exists. A damaged file is taken as empty and LoadNote says why.
  explicit TMemIniFile(const std::string& fileName);

  const std::string& GetFileName() const { return FFileName; }
  TIniLoadState GetLoadState() const { return FLoadState; }
  // Empty unless the file was damaged: a sentence naming the file and the reason.
  const std::string& LoadNote() const { return FLoadNote; }

  // Replaces the content with text parsed as an INI file (a leading UTF-8 byte-order mark is
  // skipped). The text must already be valid UTF-8.
  void SetText(std::string_view text);
  // The file's text, lines ended by "\n".
  std::string GetText() const;

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view ident) const;
  // Section names in file order; the keys of one section in file order.
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view section) const;
  // The keys and values of one section in file order, duplicates included (in one pass, for
  // large files).
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;

  std::optional<std::string> FindString(std::string_view section, std::string_view ident) const;
  std::string ReadString(std::string_view section, std::string_view ident, const std::string& def) const;
  // Decimal (or "$"/"0x" hex) 32-bit integers; anything else gives def.
  int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t def) const;
  // Any integer other than 0 is true; anything that is no integer gives def.
  bool ReadBool(std::string_view section, std::string_view ident, bool def) const;
  // "." or "," as the decimal separator; anything else, or a non-finite value, gives def.
  double ReadFloat(std::string_view section, std::string_view ident, double def) const;

  // Line breaks in a section, key or value cannot be stored in an INI line: they become blanks.
  void WriteString(std::string_view section, std::string_view ident, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view ident, int32_t value);
  // "1" or "0".
  void WriteBool(std::string_view section, std::string_view ident, bool value);
  // The shortest "." text that reads back as the same double.
  void WriteFloat(std::string_view section, std::string_view ident, double value);
  // The shortest "." text that reads back as the same single.
  void WriteSingle(std::string_view section, std::string_view ident, float value);

  void DeleteKey(std::string_view section, std::string_view ident);
  void EraseSection(std::string_view section);
  void Clear();

  // Writes the text to GetFileName() through a temporary file renamed over it. A file that was
  // damaged when read is first moved aside to GetFileName() + ".damaged", so that nothing in it
  // is lost; when that fails the file stays as it was and EFCreateError is raised.
  void UpdateFile();

 private:
  struct TLine {
    std::string Key;  // empty for a blank, comment or other raw line
    std::string Value;
    std::string Raw;  // the line as read; empty once the key is written
    bool IsKey = false;
  };
  struct TSection {
    std::string Name;
    bool HasHeader = true;  // false for the lines before the first section
    std::vector<TLine> Lines;
    // Folded key -> its first line in Lines; made when a long section is first searched, and
    // dropped when its lines change.
    mutable std::unordered_map<std::string, size_t> KeyIndex;
    mutable bool KeysIndexed = false;
  };

  TSection* findSection(std::string_view name);
  const TSection* findSection(std::string_view name) const;
  TSection& sectionForWrite(std::string_view name);
  // The first key line of s named key, or nullptr.
  static const TLine* findKey(const TSection& s, std::string_view key);
  void indexSections();
  void addSection(TSection section);
  void load();

  std::string FFileName;
  TIniLoadState FLoadState = TIniLoadState::lsNone;
  std::string FLoadNote;
  std::vector<TSection> FSections;
  // Folded name -> the first section of that name with a header, so that a file of many sections
  // reads in linear time.
  std::unordered_map<std::string, size_t> FSectionIndex;
};

}  // namespace vistrel::ini
