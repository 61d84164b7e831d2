/*
 * Keeps the program's texts in two maps keyed by lower-cased names: the English ones, and those of
 * the current language with the gaps filled from English. Open has to run first, because
 * LoadLanguage fills gaps from what it read and UseEnglish copies it back. Lookups of a text read
 * the current map alone. Formatting parses the pattern here and gives printf one checked number at
 * a time, so a translated pattern cannot make it read an argument that was not passed. The free
 * functions at the end all go through one shared manager.
 */
#include "platform/lang/LangManager.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "platform/ini/IniFiles.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::lang {
namespace {

constexpr const char* kLanguageSection = "Language";
constexpr const char* kConstantsSection = "Constants";
constexpr int kMaxFieldWidth = 99;

// Only "\n", "\t" and "\\" are replaced. A backslash before another character, or at the very end,
// stays as it is, so "a\qb" comes out unchanged. Going left to right matters: in "\\n" the first
// two characters become one backslash and the "n" stays a letter.
std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      const char n = text[i + 1];
      if (n == 'n' || n == 't' || n == '\\') {
        out += n == 'n' ? '\n' : n == 't' ? '\t' : '\\';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Reads up to two digits at pattern[i]; false when there are more.
bool readCount(std::string_view pattern, size_t& i, int& value) {
  value = 0;
  size_t digits = 0;
  while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
    value = value * 10 + (pattern[i++] - '0');
    if (++digits > 2) return false;
  }
  return value <= kMaxFieldWidth;
}

// A number printf wrote with "." as the language writes it.
std::string withSeparator(std::string text, std::string_view point) {
  const size_t at = text.find('.');
  if (at != std::string::npos && point != ".") text.replace(at, 1, point);
  return text;
}

// A separator is one character (of up to four bytes in UTF-8) that is no digit or sign; anything
// else is a damaged entry.
bool oneMark(std::string_view text) {
  if (text.empty() || text.size() > 4) return false;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (text.size() == 1) return !(lead >= '0' && lead <= '9') && lead != '-' && lead != '+' && lead < 0x80;
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length != text.size()) return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; });
}

// Serves both the list and the vector overload. One argument is taken for each conversion, in
// order, and "%%" takes none. A failure anywhere gives up the whole result, so callers never see a
// half-formatted text.
template <typename Args>
std::optional<std::string> formatArgs(std::string_view pattern, const Args& args, std::string_view point = ".") {
  std::string out;
  auto next = std::begin(args);
  const auto end = std::end(args);
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i < pattern.size() && pattern[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::string flags;
    while (i < pattern.size() && std::string_view("-+ #0").find(pattern[i]) != std::string_view::npos)
      flags += pattern[i++];
    // A precision of -1 means that none was given, which differs from 0: "%.0s" cuts a text to
    // nothing, "%s" leaves it whole.
    int width = 0, precision = -1;
    if (!readCount(pattern, i, width)) return std::nullopt;
    if (i < pattern.size() && pattern[i] == '.') {
      ++i;
      if (!readCount(pattern, i, precision)) return std::nullopt;
    }
    if (i >= pattern.size() || next == end) return std::nullopt;
    const char conv = pattern[i++];
    const TLangArg& arg = *next++;
    // The conversion is rebuilt from the parsed parts rather than copied from the pattern, so only
    // checked flags and numbers reach snprintf. A missing width is written as 0, which pads
    // nothing: "%d" becomes "%0lld".
    std::string conversion = "%" + flags + std::to_string(width);
    if (precision >= 0) conversion += "." + std::to_string(precision);
    // Width and precision are at most 99, so one conversion fits the buffer.
    char buf[512];
    int n = -1;
    switch (conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X': {
        const int64_t* v = std::get_if<int64_t>(&arg);
        if (!v) return std::nullopt;
        // The argument is 64 bits wide, so "ll" must stand before the letter for printf to read it
        // at its full size. "%5d" is passed on as "%5lld".
        n = std::snprintf(buf, sizeof buf, (conversion + "ll" + (conv == 'i' ? 'd' : conv)).c_str(),
                          static_cast<long long>(*v));
        break;
      }
      case 'f':
      case 'e':
      case 'g': {
        double v;
        // A whole number is accepted where a decimal one is asked for, but not the other way
        // round: "%.1f" with the integer 3 gives "3.0", while "%d" with 3.0 fails.
        if (const double* d = std::get_if<double>(&arg))
          v = *d;
        else if (const int64_t* k = std::get_if<int64_t>(&arg))
          v = static_cast<double>(*k);
        else
          return std::nullopt;
        n = std::snprintf(buf, sizeof buf, (conversion + conv).c_str(), v);
        if (n < 0 || n >= static_cast<int>(sizeof buf)) return std::nullopt;
        out += withSeparator(std::string(buf, static_cast<size_t>(n)), point);
        continue;
      }
      case 's': {
        const std::string* s = std::get_if<std::string>(&arg);
        if (!s) return std::nullopt;
        // Not through snprintf: a text of any length goes in whole; only a precision cuts it.
        std::string text = *s;
        if (precision >= 0 && text.size() > static_cast<size_t>(precision))
          text.resize(static_cast<size_t>(precision));
        // Padding goes on the left unless the flags hold "-": "%5s" with "ab" puts three spaces
        // before it, "%-5s" three after it.
        if (text.size() < static_cast<size_t>(width)) {
          const std::string pad(static_cast<size_t>(width) - text.size(), ' ');
          text = flags.find('-') != std::string::npos ? text + pad : pad + text;
        }
        out += text;
        continue;
      }
      default:
        return std::nullopt;
    }
    if (n < 0 || n >= static_cast<int>(sizeof buf)) return std::nullopt;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace

std::optional<std::string> FormatArgs(std::string_view pattern, std::initializer_list<TLangArg> args) {
  return formatArgs(pattern, args);
}

std::optional<std::string> FormatArgs(std::string_view pattern, const std::vector<TLangArg>& args) {
  return formatArgs(pattern, args);
}

TLangManager::TLangManager() = default;

void TLangManager::SetNoteSink(std::function<void(const std::string&)> sink) { FNoteSink = std::move(sink); }

void TLangManager::note(const std::string& text) {
  if (FNoteSink)
    FNoteSink(text);
  else
    std::cerr << "Vistrel: " << text << std::endl;
}

// Fills constants and header only after both load checks have passed, so on failure they are as
// the caller made them. Open and LoadLanguage rely on this.
bool TLangManager::readFile(const std::string& fileName,
                            std::unordered_map<std::string, std::string>& constants, TFileHeader& header) {
  const ini::TMemIniFile file(fileName);
  if (file.GetLoadState() == ini::TIniLoadState::lsDamaged) {
    note(file.LoadNote());
    return false;
  }
  if (file.GetLoadState() == ini::TIniLoadState::lsNone) {
    note("The language file \"" + fileName + "\" is missing.");
    return false;
  }
  header.Name = file.ReadString(kLanguageSection, "Name", "");
  header.Id = file.ReadInteger(kLanguageSection, "Id", 0);
  // Read from [Language], next to the name and the id. A missing entry arrives as an empty text,
  // which oneMark refuses, so it ends up as "." like a damaged one.
  header.DecimalSeparator = rtl::Trim(file.ReadString(kLanguageSection, "DecimalSeparator", ""));
  if (!oneMark(header.DecimalSeparator)) header.DecimalSeparator = ".";
  // The first of duplicate names counts, as for any INI key.
  for (const auto& [key, text] : file.ReadSectionValues(kConstantsSection))
    constants.emplace(rtl::LowerCase(key), unescape(text));
  return true;
}

std::vector<TLanguageInfo> TLangManager::ScanLanguages(const std::string& folder) {
  std::vector<TLanguageInfo> out;
  std::error_code ec;
  // Errors go into ec instead of being thrown. A folder that cannot be opened gives an empty list,
  // and an error on the way ends the scan with what was found so far.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().string();
    if (rtl::LowerCase(rtl::ExtractFileExt(path)) != ".lng") continue;
    const ini::TMemIniFile file(path);
    if (file.GetLoadState() == ini::TIniLoadState::lsDamaged) {
      note(file.LoadNote());
      continue;
    }
    TLanguageInfo info{path, file.ReadString(kLanguageSection, "Name", ""),
                       file.ReadInteger(kLanguageSection, "Id", 0)};
    if (!info.Name.empty()) out.push_back(std::move(info));
  }
  std::sort(out.begin(), out.end(), [](const TLanguageInfo& a, const TLanguageInfo& b) {
    return rtl::CompareText(a.Name, b.Name) < 0;
  });
  return out;
}

// Sets the name, id and separator together, so they belong to the same file. The empty separator
// of a header that was never filled, as after a failed Open, turns into ".".
void TLangManager::take(TFileHeader header) {
  FLanguageName = std::move(header.Name);
  FLanguageId = header.Id;
  FDecimalSeparator = header.DecimalSeparator.empty() ? "." : std::move(header.DecimalSeparator);
}

// Replaces the whole state even when reading fails: both maps are then empty and the name is
// blank. The set of reported names is emptied too, so a name still missing is noted again.
bool TLangManager::Open(const std::string& folder) {
  std::unordered_map<std::string, std::string> constants;
  TFileHeader header;
  const bool ok = readFile(rtl::IncludeTrailingPathDelimiter(folder) + kDefaultLanguageFile, constants, header);
  FDefaults = std::move(constants);
  FCurrent = FDefaults;
  FDefaultHeader = header;
  FDefaultsRead = ok;
  take(std::move(header));
  FReported.clear();
  return ok;
}

bool TLangManager::UseEnglish() {
  if (!FDefaultsRead) return false;
  FCurrent = FDefaults;
  take(FDefaultHeader);
  return true;
}

bool TLangManager::LoadLanguage(const std::string& fileName) {
  std::unordered_map<std::string, std::string> constants;
  TFileHeader header;
  if (!readFile(fileName, constants, header)) return false;
  // emplace leaves an existing key alone, so a translated text stays and English is added only
  // where the file has none. Assigning by key here would overwrite the translations.
  for (const auto& [key, text] : FDefaults) constants.emplace(key, text);
  FCurrent = std::move(constants);
  take(std::move(header));
  return true;
}

bool TLangManager::HasConstant(std::string_view name) const {
  return FCurrent.count(rtl::LowerCase(name)) != 0;
}

std::string TLangManager::Constant(std::string_view name) {
  const std::string key = rtl::LowerCase(name);
  const auto it = FCurrent.find(key);
  if (it != FCurrent.end()) return it->second;
  // insert tells whether the key is new to the set, which limits the note to the first request.
  // The key is lower-cased, so "Save" and "SAVE" count as one name.
  if (FReported.insert(key).second) note("The localised constant \"" + std::string(name) + "\" is missing.");
  return std::string(name);
}

// Tries the current text first, then the English one. If English has "%d files" and the
// translation "%s Dateien", the integer 3 does not fit "%s", so the result is "3 files" and a note
// is given. Both attempts write decimal numbers with the current language's separator.
std::string TLangManager::Format(std::string_view name, std::initializer_list<TLangArg> args) {
  const std::string text = Constant(name);
  if (auto done = formatArgs(text, args, FDecimalSeparator)) return *done;
  const auto fallback = FDefaults.find(rtl::LowerCase(name));
  if (fallback != FDefaults.end())
    if (auto done = formatArgs(fallback->second, args, FDecimalSeparator)) {
      note("The localised constant \"" + std::string(name) +
           "\" does not fit its arguments; English is used.");
      return *done;
    }
  note("The localised constant \"" + std::string(name) + "\" does not fit its arguments.");
  return text;
}

// Built on the first call and kept until the program ends. Until Open has succeeded or a language
// is loaded, it has no constants, so lookups return the names they were asked for.
TLangManager& LangManager() {
  static TLangManager manager;
  return manager;
}

std::string LangConstant(std::string_view name) { return LangManager().Constant(name); }

std::string LangFormat(std::string_view name, std::initializer_list<TLangArg> args) {
  return LangManager().Format(name, args);
}

// With 2 decimals, -0.004 is first printed as "-0.00" and then loses its sign; with "," as the
// separator the user sees "0,00".
std::string LangNumber(double value, int32_t decimals) {
  // The largest double has 309 digits before the point; with a sign, the point and the 20 decimals
  // allowed below that is 331 characters, so the buffer holds it.
  char buf[400];
  const int n = decimals >= 0 ? std::snprintf(buf, sizeof buf, "%.*f", std::min(decimals, 20), value)
                              : std::snprintf(buf, sizeof buf, "%.6g", value);
  std::string text(buf, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
  // What rounds to nought is written without a sign.
  if (!text.empty() && text[0] == '-' && text.find_first_of("123456789") == std::string::npos) text.erase(0, 1);
  return withSeparator(std::move(text), LangManager().DecimalSeparator());
}

// If the constant is missing, LangConstant returns the word "warning" itself, which is no number,
// so that case ends in the same exception as a malformed entry.
int32_t LangWarningIndex() { return rtl::StrToInt(LangConstant("warning")); }

}  // namespace vistrel::lang
