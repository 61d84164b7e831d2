/*
 * Reads palette lines and converts between colour values and their hex texts. Text from memory and
 * from a file goes through the same line splitter, under the same limits on lines, line length and
 * bytes; PaletteLineColor then turns a single line into a colour. Bad palette words become black,
 * while ParseHexText answers nothing, so its caller can tell a refusal from black.
 */
#include "editors/colour/PaletteFile.h"

#include "editors/colour/ColorValues.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace vistrel::editors {
namespace {

// A line's first word is all we read; a longer line is cut here so that a damaged file cannot
// make us keep megabytes per swatch.
constexpr size_t kMaxLineLength = 256;
constexpr size_t kMaxFileBytes = size_t{4} << 20;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Splits text fed in chunks into lines; Current holds an unfinished line between chunks and
// PendingCr a CR whose LF may come with the next one.
struct TLineSplitter {
  TLineSplitter(std::vector<std::string>& lines, size_t maxLines) : Lines(lines), MaxLines(maxLines) {}
  std::vector<std::string>& Lines;
  size_t MaxLines;
  std::string Current;
  bool HasCurrent = false;
  bool PendingCr = false;

  bool full() const { return Lines.size() >= MaxLines; }
  void endLine() {
    // A moved-from string has no promised content, hence the clear that follows.
    Lines.push_back(std::move(Current));
    Current.clear();
    HasCurrent = false;
  }
  void feed(std::string_view text) {
    for (char c : text) {
      if (full()) return;
      if (PendingCr) {
        PendingCr = false;
        // The CR has already ended the line, so "a", CR, LF, "b" gives two lines and not an empty
        // one between them, even when a chunk ends after the CR.
        if (c == '\n') continue;
      }
      if (c == '\r' || c == '\n') {
        endLine();
        PendingCr = c == '\r';
        continue;
      }
      HasCurrent = true;
      // Characters past the limit are dropped, but the line still ends at its own line break.
      if (Current.size() < kMaxLineLength) Current.push_back(c);
    }
  }
  void finish() {
    // Keeps a last line without a line break; a text that ends in one gains no empty line.
    if (HasCurrent && !full()) endLine();
  }
};

}  // namespace

vcl::TColor PaletteLineColor(std::string_view line) {
  // Without a blank, find gives npos and min takes the whole line. Only the space ends the word: a
  // tab stays in it and makes the line black.
  std::string_view word = line.substr(0, std::min(line.find(' '), line.size()));
  if (!word.empty() && (word.back() == 'H' || word.back() == 'h')) word.remove_suffix(1);
  // More than eight digits would not fit the colour value.
  if (word.empty() || word.size() > 8) return vcl::clBlack;
  uint32_t value = 0;
  for (char c : word) {
    const int digit = hexDigit(c);
    if (digit < 0) return vcl::clBlack;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  // Seven or eight digits are admitted but only the low six count: "010000FF" gives 0x0000FF, red.
  return static_cast<vcl::TColor>(value & 0xFFFFFF);
}

std::vector<std::string> SplitPaletteLines(std::string_view text, size_t maxLines) {
  std::vector<std::string> lines;
  TLineSplitter splitter(lines, maxLines);
  splitter.feed(text.substr(0, std::min(text.size(), kMaxFileBytes)));
  splitter.finish();
  return lines;
}

std::vector<std::string> ReadPaletteFile(const std::string& fileName, size_t maxLines) {
  std::vector<std::string> lines;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
  if (!file) return lines;
  TLineSplitter splitter(lines, maxLines);
  char buffer[16384];
  size_t total = 0;
  while (!splitter.full() && total < kMaxFileBytes) {
    // The last read is shortened so that the total never passes kMaxFileBytes.
    const size_t got = std::fread(buffer, 1, std::min(sizeof buffer, kMaxFileBytes - total), file.get());
    if (got == 0) break;
    total += got;
    splitter.feed(std::string_view(buffer, got));
  }
  splitter.finish();
  return lines;
}

std::string HexTextOf(vcl::TColor color) {
  const vcl::TColor rgb = vcl::ColorToRGB(color);
  char text[8];
  // Each masked byte prints as exactly two digits, so six and the closing zero fit the buffer.
  std::snprintf(text, sizeof text, "%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return text;
}

std::optional<vcl::TColor> ParseHexText(std::string_view text) {
  if (text.size() != 6) return std::nullopt;
  int digits[6];
  for (size_t i = 0; i < 6; ++i) {
    digits[i] = hexDigit(text[i]);
    if (digits[i] < 0) return std::nullopt;
  }
  return RgbColor(digits[0] * 16 + digits[1], digits[2] * 16 + digits[3], digits[4] * 16 + digits[5]);
}

bool IsHexEditKey(char32_t key) {
  // The range is tested before the cast: cut to a char, U+0141 would become 0x41 and pass as "A".
  if (key < 128 && hexDigit(static_cast<char>(key)) >= 0) return true;
  // Ctrl+A, Ctrl+C, backspace, Enter, Ctrl+V, Escape, Delete.
  return key == 1 || key == 3 || key == 8 || key == 13 || key == 22 || key == 27 || key == 127;
}

std::vector<std::string> PaletteNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // A missing folder sets error and gives an empty list; an error on the way ends the loop with
  // the names found so far.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pal") == 0)
      names.push_back(name.substr(0, name.size() - 4));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vistrel::editors
