#include "platform/sheets/Sheets.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/rtl/ChildProcess.h"
#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows1252.h"
#include "platform/sheets/SheetBuilder.h"
#include "platform/sheets/SheetJob.h"


namespace vistrel::sheets {
namespace {

void notText() { throw ESheetError("The file is not a text file"); }

}  // namespace

std::string ReadFileBytes(const std::string& fileName, const TSheetLimits& limits) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec))
    throw ESheetError(rtl::Format("Cannot open file \"%s\"", fileName.c_str()));
  const auto size = std::filesystem::file_size(fileName, ec);
  if (ec) throw ESheetError(rtl::Format("Cannot open file \"%s\"", fileName.c_str()));
  if (size > limits.MaxFileBytes)
    throw ESheetError(rtl::Format("File \"%s\" is larger than %zu bytes", fileName.c_str(), limits.MaxFileBytes));
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw ESheetError(rtl::Format("Cannot open file \"%s\"", fileName.c_str()));
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The file may have shrunk since it was measured; it never reads past the bound.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

void WriteFileBytes(const std::string& fileName, std::string_view bytes) {
  rtl::TSafeFileWriter writer(fileName);
  writer.Stream().WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  writer.Commit();
}

namespace {

// One note per place, at most max of them, the last of which says that more were left out.
void addNote(std::vector<TSheetNote>& notes, size_t max, size_t row, size_t column, std::string text) {
  if (notes.size() > max) return;
  if (notes.size() == max) text = "More changes than these were made and are not listed", row = column = 0;
  notes.push_back({row, column, std::move(text)});
}

// The length of the UTF-8 character at s[i], 0 when the bytes there are none.
size_t utf8Length(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t n;
  char32_t cp;
  if ((c & 0xE0) == 0xC0) n = 1, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) n = 2, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) n = 3, cp = c & 0x07;
  else return 0;
  if (i + n >= s.size()) return 0;
  for (size_t k = 1; k <= n; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n + 1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr size_t kDecodeNotes = 1000;

}  // namespace

size_t ReaderRoom(const TSheetLimits& limits) {
  return std::max<size_t>(size_t{1} << 30, 4 * limits.MaxFileBytes + 2 * limits.MaxTextBytes);
}

namespace {

// What the child does before it reads (it already ends with the parent, within its CPU time and
// leaves no core file): it says nothing on the parent's terminal (a library's warnings, a
// sanitizer's report of the library's fault) and dies of its own faults, not through the handlers
// or hooks of the parent's tools (a fuzzer's would take them for the parent's). Its address space is capped at
// what it has from the parent (a sanitizer's shadow memory included) and room for the largest
// sheet the limits let through, so that a damaged file's allocation of gigabytes fails in the
// child alone, before any hook sees it.
void enterChild(const TSheetLimits& limits) {
  rtl::SilenceChild();
  if (!rtl::CapAddressSpace(ReaderRoom(limits))) ::_exit(3);  // no cap, no reading
}

}  // namespace

size_t Utf8CharBytes(std::string_view s, size_t at) { return at < s.size() ? utf8Length(s, at) : 0; }

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8Length(s, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

size_t ReplaceInvalidUtf8(std::string& s) {
  size_t bad = 0, i = 0;
  while (i < s.size() && utf8Length(s, i)) i += utf8Length(s, i);
  if (i == s.size()) return 0;
  std::string out = s.substr(0, i);
  while (i < s.size()) {
    const size_t n = utf8Length(s, i);
    if (n) {
      out.append(s, i, n);
      i += n;
    } else {
      out += kReplacement;
      ++bad;
      ++i;
    }
  }
  s = std::move(out);
  return bad;
}

std::string DecodeText(std::string_view bytes, std::vector<TSheetNote>* notes) {
  std::string text;
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
    const bool little = bytes[0] == '\xFF';
    std::u16string units;
    units.reserve((bytes.size() - 2) / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      units.push_back(static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b)));
    }
    if (bytes.size() % 2 && notes)
      addNote(*notes, kDecodeNotes, 0, 0, "The file ends in half a character, which was left out");
    text = rtl::Utf16ToUtf8(units);
    if (text.find('\0') != std::string::npos) notText();
    return text;
  }
  if (bytes.substr(0, Utf8Bom.size()) == Utf8Bom) bytes.remove_prefix(Utf8Bom.size());
  // UTF-8 with a few bad bytes (a cut or a careless editor) is still UTF-8: it is so when its
  // letters beyond ASCII outnumber the bytes that fit none.
  size_t good = 0, bad = 0;
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = utf8Length(bytes, i);
    if (n > 1) ++good;
    if (!n) ++bad;
    i += n ? n : 1;
  }
  if (bad == 0 || good > bad) {
    text.assign(bytes);
    if (bad) {
      size_t line = 1;
      size_t notedLine = 0;
      for (size_t i = 0; i < bytes.size();) {
        const size_t n = utf8Length(bytes, i);
        if (!n && notes && notedLine != line) {
          addNote(*notes, kDecodeNotes, 0, 0,
                  rtl::Format("Line %zu: a byte that is not UTF-8 was read as U+FFFD", line));
          notedLine = line;
        }
        if (bytes[i] == '\n') ++line;
        i += n ? n : 1;
      }
      ReplaceInvalidUtf8(text);
    }
  } else {
    std::u16string units;
    units.reserve(bytes.size());
    for (char ch : bytes) {
      const auto c = static_cast<unsigned char>(ch);
      units.push_back(rtl::AnsiToUnicode(c, 1250).value_or(u'\uFFFD'));
    }
    text = rtl::Utf16ToUtf8(units);
  }
  if (text.find('\0') != std::string::npos) notText();
  return text;
}

void TSheetBudget::AddCells(size_t bytes, size_t count) {
  // Checked before adding, so a huge repeat count cannot wrap the sums.
  if (count > FLimits.MaxCells - std::min(FCells, FLimits.MaxCells))
    throw ESheetError(rtl::Format("The file has more than %zu fields in all", FLimits.MaxCells));
  FCells += count;
  if (bytes && count > (FLimits.MaxTextBytes - std::min(FBytes, FLimits.MaxTextBytes)) / bytes)
    throw ESheetError(rtl::Format("The file holds more than %zu bytes of text", FLimits.MaxTextBytes));
  FBytes += bytes * count;
}

void TSheetBudget::AddRow(const TSheetRow& row) {
  for (const std::string& cell : row) AddCells(cell.size());
}

void AddNote(TSheet& sheet, size_t row, size_t column, std::string text, const TSheetLimits& limits) {
  addNote(sheet.Notes, limits.MaxNotes, row, column, std::move(text));
}

void CleanSheet(TSheet& sheet, const TSheetLimits& limits) {
  for (size_t r = 0; r < sheet.Rows.size(); ++r) {
    for (size_t c = 0; c < sheet.Rows[r].size(); ++c) {
      std::string& cell = sheet.Rows[r][c];
      // A line break is one "\n", however the file wrote it (the panel's edits and every writer
      // of ours write it so).
      if (cell.find('\r') != std::string::npos) {
        std::string lines;
        for (size_t i = 0; i < cell.size(); ++i) {
          if (cell[i] != '\r') lines += cell[i];
          else if (i + 1 >= cell.size() || cell[i + 1] != '\n') lines += '\n';
        }
        cell = std::move(lines);
      }
      const auto isControl = [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return u < 0x20 && ch != '\t' && ch != '\n' && ch != '\r';
      };
      const auto controls = std::count_if(cell.begin(), cell.end(), isControl);
      if (controls) {
        cell.erase(std::remove_if(cell.begin(), cell.end(), isControl), cell.end());
        AddNote(sheet, r + 1, c + 1, "NUL or control characters were left out", limits);
      }
      if (ReplaceInvalidUtf8(cell)) AddNote(sheet, r + 1, c + 1, "Bytes that are not UTF-8 were read as U+FFFD", limits);
    }
  }
}

void CheckRow(const TSheetRow& row, const TSheetLimits& limits) {
  if (row.size() > limits.MaxColumns)
    throw ESheetError(rtl::Format("A row of the file has more than %zu fields", limits.MaxColumns));
  for (const std::string& cell : row)
    if (cell.size() > limits.MaxCellBytes)
      throw ESheetError(rtl::Format("A field of the file is longer than %zu bytes", limits.MaxCellBytes));
}

TSheet ReadSheetInChild(const std::function<TSheet()>& read, const TSheetLimits& limits,
                        const std::string& damagedText, std::chrono::milliseconds timeout) {
  const auto damaged = [&] { throw ESheetError(damagedText); };
  // The child only reads, writes its answer to a pipe and ends, so what goes wrong in the library
  // is a damaged file here, and never this process's memory. Its answer is bounded by what the
  // limits let through; a child that says more, or takes longer than timeout, is stopped.
  rtl::TChildLimits bounds;
  bounds.WallTime = timeout;
  bounds.CpuTime = rtl::CpuSecondsFor(timeout);
  bounds.MaxOutputBytes = MaxSheetAnswerBytes(limits);
  const rtl::TChildRun run = rtl::RunForkedChild(
      [&](int answerFd) {
        enterChild(limits);
        std::string answer;
        try {
          answer = EncodeSheetAnswer(read());
        } catch (const ESheetError& e) {
          answer = EncodeErrorAnswer(e.what());
        } catch (...) {
          ::_exit(2);
        }
        WriteAnswer(answerFd, answer);
        ::_exit(0);  // nothing of the parent's runs here: no destructors, no flushed buffers, no leak check
      },
      bounds);
  if (run.End != rtl::TChildRun::TEnd::Exited || run.ExitCode != 0) damaged();
  return DecodeSheetAnswer(run.Output, limits, damaged);
}

void CheckReadable(const TSheet& sheet, const TSheetLimits& limits) {
  try {
    CheckRowCount(sheet.Rows.size(), limits);
    TSheetBudget budget(limits);
    for (const TSheetRow& row : sheet.Rows) {
      CheckRow(row, limits);
      budget.AddRow(row);
    }
  } catch (const ESheetError& e) {
    throw ESheetError(rtl::Format("The table is too large to be read back: %s", e.what()));
  }
}

void CheckRowCount(size_t rows, const TSheetLimits& limits) {
  if (rows > limits.MaxRows) throw ESheetError(rtl::Format("The file has more than %zu rows", limits.MaxRows));
}

void CheckCellCount(size_t cells, const TSheetLimits& limits) {
  if (cells > limits.MaxCells) throw ESheetError(rtl::Format("The file has more than %zu fields in all", limits.MaxCells));
}

}  // namespace vistrel::sheets
