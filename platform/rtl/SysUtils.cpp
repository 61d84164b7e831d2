/*
 * Gathers helpers for number formatting and parsing, ASCII case handling, UTF-8 and UTF-16
 * conversion, file names, small file operations and a millisecond tick. The Try functions return
 * no value for bad text, and the throwing and defaulting forms are built on them. The Extract
 * functions work on the text alone and do not touch the disk. The tick comes from the steady clock
 * or from a process-wide manual value, which a TManualTickCount switches on for its lifetime.
 */
#include "platform/rtl/SysUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace vistrel::rtl {

// Runs vsnprintf twice: once without a buffer to learn the length, then into a string of that
// size. An empty result or a formatting error gives an empty string.
std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // The first pass uses up its argument list, so it gets a copy.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // One byte more for the terminating null, which the second resize drops.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string IntToHex(int64_t value, int digits) {
  uint64_t u = static_cast<uint64_t>(value);
  // Negative values in the 32-bit range print as 32 bits: -1 gives FFFFFFFF, not sixteen F's.
  // Values below that range keep all 16 digits.
  if (value < 0 && value >= INT32_MIN) u &= 0xFFFFFFFFu;
  char buf[17];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, u, 16);
  std::string s(buf, end);
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // digits is a minimum: 255 with 4 gives 00FF, and a longer number is not cut.
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

namespace {

// Drops control characters such as tabs and line ends along with spaces. The result points into s
// and lives no longer than its text.
std::string_view TrimView(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

}  // namespace

// Takes an optional sign, then decimal digits or hex after "$" or "0x". Hex may use all 64 bits,
// so "$FFFFFFFFFFFFFFFF" gives -1.
std::optional<int64_t> TryStrToInt64(std::string_view text) {
  std::string_view s = TrimView(text);
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // A sign or a hex prefix with nothing after it is no number.
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // The whole text must be used up, so "12a" fails; a second sign as in "--5" fails because an
  // unsigned parse takes none.
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  if (base == 10 && v > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0)) return std::nullopt;
  int64_t r = static_cast<int64_t>(v);
  return negative ? -r : r;
}

std::optional<int32_t> TryStrToInt(std::string_view text) {
  const std::string_view s = TrimView(text);
  const bool hex = s.find('$') != std::string_view::npos || s.find("0x") != std::string_view::npos ||
                   s.find("0X") != std::string_view::npos;
  auto v = TryStrToInt64(s);
  if (!v) return std::nullopt;
  // Hex text stands for a 32-bit pattern: "$FFFFFFFF" gives -1, while the decimal "4294967295" is
  // refused by the range test below.
  if (hex && *v >= 0 && *v <= 0xFFFFFFFFLL) return static_cast<int32_t>(static_cast<uint32_t>(*v));
  if (*v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*v);
}

int32_t StrToIntDef(std::string_view text, int32_t def) { return TryStrToInt(text).value_or(def); }

int32_t StrToInt(std::string_view text) {
  auto v = TryStrToInt(text);
  if (!v) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return *v;
}

std::optional<double> TryStrToFloat(std::string_view text) {
  std::string_view s = TrimView(text);
  if (s.empty()) return std::nullopt;
  // Validate the plain form ourselves: from_chars would also take "inf", "nan" and hex floats.
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  // Counts digits on both sides of the point together, so "5." and ".5" pass and "." does not.
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp;
    // An exponent mark needs at least one digit: "1e" and "1e+" are refused.
    if (exp == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  std::string_view body = s;
  // from_chars accepts a leading minus but no plus.
  if (body[0] == '+') body.remove_prefix(1);
  double v = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ptr != body.data() + body.size()) return std::nullopt;
  // A well-formed number beyond the range of double, such as "1e999", is refused rather than
  // turned into infinity.
  if (ec == std::errc::result_out_of_range) return std::nullopt;
  return v;
}

double StrToFloat(std::string_view text) {
  auto v = TryStrToFloat(text);
  if (!v) throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return *v;
}

bool StrToBool(std::string_view text) {
  if (SameText(TrimView(text), "True")) return true;
  if (SameText(TrimView(text), "False")) return false;
  // Other text must be an integer, where anything but 0 counts as true; hex forms work too.
  if (auto v = TryStrToInt(text)) return *v != 0;
  throw EConvertError("'" + std::string(text) + "' is not a valid boolean value");
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (auto& c : r) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (auto& c : r) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

// Folds A to Z only and compares the rest as unsigned bytes, so the order does not depend on the
// locale. A text that is the start of the other sorts first: "ab" before "ABC".
int CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

// Decodes strictly and puts U+FFFD in place of malformed input, so it never fails. The lead byte
// gives the sequence length; a stray continuation byte keeps the defaults, one U+FFFD and one
// byte.
std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6) {
      len = 2;
    } else if ((c >> 4) == 14) {
      len = 3;
    } else if ((c >> 3) == 30) {
      len = 4;
    }
    if (len > 1) {
      // A sequence cut off by the end of the text is replaced byte by byte.
      if (i + len > s.size()) {
        len = 1;
      } else {
        // The mask leaves the payload of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
        // E2 82 AC starts with 2, becomes 0x82 and ends as 0x20AC.
        cp = c & (0x7F >> len);
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
          const auto d = static_cast<unsigned char>(s[i + k]);
          if ((d >> 6) != 2) ok = false;
          cp = cp << 6 | (d & 0x3F);
        }
        // The smallest code point each length may carry; it refuses overlong forms such as C0 80
        // for 0.
        static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          cp = 0xFFFD;
          // With a broken continuation only the lead byte is skipped, so C3 41 gives U+FFFD and
          // then "A". A complete but forbidden sequence is skipped whole.
          if (!ok) len = 1;
        }
      }
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits give D83D and whose lower ten give DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    // A high surrogate followed by a low one makes one code point and uses up both units; a lone
    // surrogate becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | cp >> 6));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | cp >> 12));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | cp >> 18));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string ExtractFileExt(std::string_view fileName) {
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.find_last_of('.');
  // A dot in a folder name does not count: "/a.b/c" has no extension. The result includes its dot,
  // so "x.tar.gz" gives ".gz".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return std::string(fileName.substr(dot));
}

std::string ExtractFileName(std::string_view fileName) {
  const size_t slash = fileName.find_last_of('/');
  return std::string(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
}

std::string ExtractFilePath(std::string_view fileName) {
  const size_t slash = fileName.find_last_of('/');
  // Keeps the slash, so path and name joined give the input back.
  return slash == std::string_view::npos ? std::string() : std::string(fileName.substr(0, slash + 1));
}

std::string ChangeFileExt(std::string_view fileName, std::string_view ext) {
  const std::string old = ExtractFileExt(fileName);
  // ext must bring its own dot; an empty one removes the extension.
  return std::string(fileName.substr(0, fileName.size() - old.size())) + std::string(ext);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string r(path);
  if (r.empty() || r.back() != '/') r.push_back('/');
  return r;
}

std::string ExcludeTrailingPathDelimiters(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

bool FileExists(const std::string& fileName) {
  struct stat st {};
  return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& fileName) { return ::unlink(fileName.c_str()) == 0; }

std::string ExpandFileName(const std::string& fileName) {
  std::error_code ec;
  auto p = std::filesystem::absolute(fileName, ec);
  if (ec) return fileName;
  // Removes "." and ".." by text alone: links are not resolved, and the file need not exist.
  return p.lexically_normal().string();
}

// Tries ".damaged", then ".damaged2" up to ".damaged999", and returns the name used, or an empty
// string when the file could not be moved.
std::string MoveDamagedFileAside(const std::string& fileName) {
  const std::string base = fileName + ".damaged";
  for (int n = 1; n < 1000; ++n) {
    const std::string aside = n == 1 ? base : base + std::to_string(n);
    // A hard link never replaces an existing name, so an older damaged copy stays.
    if (::link(fileName.c_str(), aside.c_str()) == 0) {
      // Both names refer to the same file until the old one is removed; if that fails, the new
      // name is taken back.
      if (::unlink(fileName.c_str()) == 0) return aside;
      ::unlink(aside.c_str());
      return {};
    }
    // A taken name leads on to the next number.
    if (errno != EEXIST) {
      // A file system without hard links: rename, having looked that the name is free.
      struct stat st;
      if (::stat(aside.c_str(), &st) != 0 && ::rename(fileName.c_str(), aside.c_str()) == 0) return aside;
      return {};
    }
  }
  return {};
}

std::string GetTempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string d = (dir && *dir) ? dir : "/tmp";
  return IncludeTrailingPathDelimiter(d);
}

std::string CreateTempFile(const std::string& folder, const std::string& prefix) {
  std::string pattern = IncludeTrailingPathDelimiter(folder) + prefix + "XXXXXX.tmp";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // The 4 is the length of ".tmp", which follows the six characters to be replaced. The file is
  // created here, so the name stays reserved, and deleting it is up to the caller.
  const int fd = ::mkstemps(buf.data(), 4);
  if (fd < 0) return {};
  ::close(fd);
  return std::string(buf.data());
}

namespace {
std::atomic<bool> gManualTick{false};
std::atomic<uint32_t> gManualNow{0};
}  // namespace

uint32_t GetTickCount() {
  if (gManualTick.load(std::memory_order_acquire)) return gManualNow.load();
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  // Wraps to 0 after 2^32 ms, about 49.7 days; an unsigned difference of two ticks stays right
  // across one wrap.
  return static_cast<uint32_t>(ms);
}

TManualTickCount::TManualTickCount(uint32_t now) {
  // The value goes in before the flag is released, so a reader that sees the flag also sees the
  // value.
  gManualNow = now;
  gManualTick.store(true, std::memory_order_release);
}

// The flag is shared, not counted: the first of several objects to end brings the steady clock
// back for all.
TManualTickCount::~TManualTickCount() { gManualTick.store(false, std::memory_order_release); }

void TManualTickCount::Set(uint32_t now) { gManualNow = now; }
void TManualTickCount::Advance(uint32_t ms) { gManualNow.fetch_add(ms); }
uint32_t TManualTickCount::Now() const { return gManualNow.load(); }

}  // namespace vistrel::rtl
