// Text, number, file-name and time helpers the kit is written against.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vistrel::rtl {

// printf-style formatting into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string IntToStr(int64_t value);
// Upper-case hexadecimal, zero-padded to at least digits (negative 32-bit values as two's complement).
std::string IntToHex(int64_t value, int digits);
// Decimal with optional sign, or "$"/"0x" followed by hex digits; surrounding blanks allowed.
// Values outside the 32-bit range fail, except hex up to $FFFFFFFF which wraps to negative.
std::optional<int32_t> TryStrToInt(std::string_view text);
std::optional<int64_t> TryStrToInt64(std::string_view text);
int32_t StrToIntDef(std::string_view text, int32_t def);
// EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(std::string_view text);
// Optional sign, digits, optional "." fraction, optional exponent; "." is the only separator.
std::optional<double> TryStrToFloat(std::string_view text);
// EConvertError "'%s' is not a valid floating point value".
double StrToFloat(std::string_view text);
// "True"/"False" in any case, or an integer (0 false, anything else true); EConvertError
// "'%s' is not a valid boolean value" otherwise.
bool StrToBool(std::string_view text);

// ASCII case mapping and comparison, as the kit's names are compared.
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
std::string Trim(std::string_view s);

// UTF-8 <-> UTF-16. Invalid input sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

// File names, '/' separated.
std::string ExtractFileExt(std::string_view fileName);   // with the dot, "" when none
std::string ExtractFileName(std::string_view fileName);
std::string ExtractFilePath(std::string_view fileName);  // with the trailing '/'
std::string ChangeFileExt(std::string_view fileName, std::string_view ext);
std::string IncludeTrailingPathDelimiter(std::string_view path);
// Every trailing '/' dropped, but "/" itself kept.
std::string ExcludeTrailingPathDelimiters(std::string_view path);
bool FileExists(const std::string& fileName);
bool DirectoryExists(const std::string& path);
bool DeleteFile(const std::string& fileName);
std::string ExpandFileName(const std::string& fileName);
// Sets a damaged file aside: renames it to "<name>.damaged" (".damaged2", ... when taken, never
// over another file) and answers the new name; empty, and the file left, when it cannot be renamed.
std::string MoveDamagedFileAside(const std::string& fileName);

// The system's temporary folder, with a trailing '/'.
std::string GetTempFolder();
// Creates a new empty file "<folder><prefix>XXXXXX.tmp" and returns its name; empty on failure.
std::string CreateTempFile(const std::string& folder, const std::string& prefix);

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t GetTickCount();

// Test hook: while one exists, GetTickCount on every thread reads this clock, which moves only when
// told to. One at a time; the system clock comes back when it goes.
class TManualTickCount {
 public:
  explicit TManualTickCount(uint32_t now = 0);
  ~TManualTickCount();
  TManualTickCount(const TManualTickCount&) = delete;
  TManualTickCount& operator=(const TManualTickCount&) = delete;

  void Set(uint32_t now);
  // Wraps at 2^32, as the system tick does.
  void Advance(uint32_t ms);
  uint32_t Now() const;
};

}  // namespace vistrel::rtl
