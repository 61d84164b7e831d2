// Named localised constants and the language files they come from.
//
// A language file is a UTF-8 INI file "<name>.lng" in the program's "lang" folder:
//   [Language]   Name= (shown in the language list), Id= (the language's Windows LCID)
//   [Constants]  one "name=text" a line; "\n", "\t" and "\\" in a text stand for a line break, a
//                tab and a backslash.
//                DecimalSeparator= (how the language writes the point of a decimal number; "."
//                when the file names none)
// The English file holds every constant the program asks for and is always read first; another
// language is laid over it, so a constant it lacks shows in English.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vistrel::lang {

// The file of the program's first-read language, in the language folder.
inline constexpr const char* kDefaultLanguageFile = "english.lng";

struct TLanguageInfo {
  std::string FileName;  // full path
  std::string Name;
  int32_t Id = 0;
};

// One argument of a format constant.
using TLangArg = std::variant<int64_t, double, std::string>;

// Formats pattern with args the way Format does for the conversions d, i, u, x, X (integers),
// f, e, g (numbers), s (texts) and "%%", with optional flags, width and precision (each at most
// 99). Nothing is read beyond args: a conversion without its argument, of the wrong kind, or one
// we do not know makes the result empty (nullopt). Arguments left over are ignored.
std::optional<std::string> FormatArgs(std::string_view pattern, std::initializer_list<TLangArg> args);
std::optional<std::string> FormatArgs(std::string_view pattern, const std::vector<TLangArg>& args);

class TLangManager {
 public:
  TLangManager();

  // The languages found in folder (files "*.lng" whose [Language] section names them), sorted by
  // name. Damaged files are left out with a note.
  std::vector<TLanguageInfo> ScanLanguages(const std::string& folder);

  // Reads the English constants from folder + kDefaultLanguageFile and makes English current.
  // A missing or damaged file leaves no constants (each then shows its own name) and a note;
  // returns false then.
  bool Open(const std::string& folder);
  // Lays the constants of fileName over the English ones and makes it the current language. A
  // damaged file changes nothing, gives a note and returns false.
  bool LoadLanguage(const std::string& fileName);
  // Makes English current again, as Open read it, without reading its file again; false when Open
  // could not read it.
  bool UseEnglish();

  const std::string& LanguageName() const { return FLanguageName; }
  int32_t LanguageId() const { return FLanguageId; }
  const std::string& DecimalSeparator() const { return FDecimalSeparator; }

  // The text of a constant in the current language. An unknown name gives the name itself and is
  // noted once.
  std::string Constant(std::string_view name);
  bool HasConstant(std::string_view name) const;
  // The constant formatted with args. A translation that does not fit args falls back to the
  // English text, and that to the unformatted text, with a note; see FormatArgs.
  std::string Format(std::string_view name, std::initializer_list<TLangArg> args);

  // Where notes go (missing constants, damaged files); standard error unless set.
  void SetNoteSink(std::function<void(const std::string&)> sink);

 private:
  void note(const std::string& text);
  struct TFileHeader {
    std::string Name;
    int32_t Id = 0;
    std::string DecimalSeparator;
  };
  bool readFile(const std::string& fileName, std::unordered_map<std::string, std::string>& constants,
                TFileHeader& header);
  void take(TFileHeader header);

  std::unordered_map<std::string, std::string> FDefaults;  // English, keys lower-cased
  TFileHeader FDefaultHeader;
  bool FDefaultsRead = false;
  std::unordered_map<std::string, std::string> FCurrent;   // the current language over FDefaults
  std::string FLanguageName;
  int32_t FLanguageId = 0;
  std::string FDecimalSeparator = ".";
  std::set<std::string> FReported;
  std::function<void(const std::string&)> FNoteSink;
};

// The process-wide language manager (main thread only).
TLangManager& LangManager();

// The localised text of the named constant in the current language.
std::string LangConstant(std::string_view name);
// The named format constant, formatted with its own arguments only; numbers (f, e, g) are written
// as the current language writes them.
std::string LangFormat(std::string_view name, std::initializer_list<TLangArg> args);
// value as the current language writes it for the user: its decimal separator, decimals places
// after it (-1: no more than the value needs, up to 6 significant digits), no "-0".
std::string LangNumber(double value, int32_t decimals = -1);
// The message-box language row held by the constant "warning"; EConvertError when it is not a
// whole number.
int32_t LangWarningIndex();

}  // namespace vistrel::lang
