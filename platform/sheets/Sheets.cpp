/*
 * Loads outside files, turns their bytes into UTF-8 text, cleans cells, and holds rows to the
 * limits. It can also run a reader in a forked child: the child encodes its sheet as bytes on a
 * pipe, and the parent collects them under a size and time bound and decodes them with every
 * length checked again. A failure is thrown as ESheetError, while a smaller repair becomes a note
 * in a bounded list. The UTF-8 checks, the decoding and the cleaning share one character scanner,
 * so they agree on which bytes are bad.
 */
#include "platform/sheets/Sheets.h"

#include <fcntl.h>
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


namespace vistrel::sheets {
namespace {

void notText() { throw ESheetError("The file is not a text file"); }

}  // namespace

// The size is checked before the buffer is allocated, so an oversized file costs no memory. Only
// regular files pass, since a directory or a pipe has no size to check against the limit.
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

// Commit comes last: if the write throws, it is not reached and the target is not replaced.
void WriteFileBytes(const std::string& fileName, std::string_view bytes) {
  rtl::TSafeFileWriter writer(fileName);
  writer.Stream().WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  writer.Commit();
}

namespace {

// One note per place, at most max of them, the last of which says that more were left out.
void addNote(std::vector<TSheetNote>& notes, size_t max, size_t row, size_t column, std::string text) {
  // The list can reach max + 1 entries: with max 1000, notes 1 to 1000 are kept, the 1001st is
  // replaced by the closing text for the whole file, and later ones are dropped. decodeSheet
  // allows for the same extra entry.
  if (notes.size() > max) return;
  if (notes.size() == max) text = "More changes than these were made and are not listed", row = column = 0;
  notes.push_back({row, column, std::move(text)});
}

// The length of the UTF-8 character at s[i], 0 when the bytes there are none.
size_t utf8Length(std::string_view s, size_t i) {
  // n is the number of bytes that must follow the lead byte, and cp gathers the payload bits. For
  // C5 BC, n is 1 and cp starts at 5; adding the low six bits of BC gives 0x17C, so the length is
  // 2.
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
  // Indexed by n, the smallest code point that needs that many following bytes. C0 80 decodes to
  // 0, below 0x80, and is refused as overlong; surrogates and values past 0x10FFFF are refused
  // too.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n + 1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr size_t kDecodeNotes = 1000;

// The child's answer: 'S', the rows (a count, then each row's cells, each a length and its
// bytes) and the notes (a count, then each one's row, column, length and text), or 'E' and the
// reader's message.
constexpr size_t kMaxChildReason = 4096;

// Numbers travel in the machine's own byte order, which suits a pipe between a process and its own
// fork.
void putNumber(std::string& out, uint64_t n) { out.append(reinterpret_cast<const char*>(&n), sizeof n); }

bool takeNumber(std::string_view& in, uint64_t& n) {
  if (in.size() < sizeof n) return false;
  std::memcpy(&n, in.data(), sizeof n);
  in.remove_prefix(sizeof n);
  return true;
}

// One row with the single cell "ab" and no notes takes 35 bytes: the letter S, the numbers 1, 1
// and 2, the two text bytes, and the number 0. Any change of order here must be made in
// decodeSheet as well.
std::string encodeSheet(const TSheet& sheet) {
  std::string out = "S";
  putNumber(out, sheet.Rows.size());
  for (const TSheetRow& row : sheet.Rows) {
    putNumber(out, row.size());
    for (const std::string& cell : row) {
      putNumber(out, cell.size());
      out += cell;
    }
  }
  putNumber(out, sheet.Notes.size());
  for (const TSheetNote& note : sheet.Notes) {
    putNumber(out, note.Row);
    putNumber(out, note.Column);
    putNumber(out, note.Text.size());
    out += note.Text;
  }
  return out;
}

// The child's answer, rebuilt within limits; damaged() for anything but a whole answer.
TSheet decodeSheet(std::string_view in, const TSheetLimits& limits, const std::function<void()>& damaged) {
  // damaged must throw: the code after each call relies on the check having held, beginning with
  // in[0] here.
  if (in.empty()) damaged();
  const char kind = in[0];
  in.remove_prefix(1);
  if (kind == 'E') {
    // An empty reason, or one over 4096 bytes, counts as damage, so the caller then sees the
    // damaged text instead.
    if (in.empty() || in.size() > kMaxChildReason) damaged();
    throw ESheetError(std::string(in));
  }
  if (kind != 'S') damaged();
  TSheetBuilder sheet(limits);
  uint64_t rows = 0;
  if (!takeNumber(in, rows) || rows > limits.MaxRows) damaged();
  for (uint64_t r = 0; r < rows; ++r) {
    uint64_t cells = 0;
    if (!takeNumber(in, cells) || cells > limits.MaxColumns) damaged();
    TSheetRow row;
    for (uint64_t c = 0; c < cells; ++c) {
      uint64_t bytes = 0;
      // The length is compared with what is left before the cut, because remove_prefix past the
      // end is undefined.
      if (!takeNumber(in, bytes) || bytes > in.size() || bytes > limits.MaxCellBytes) damaged();
      row.emplace_back(in.substr(0, bytes));
      in.remove_prefix(bytes);
    }
    sheet.Add(std::move(row));
  }
  TSheet out = sheet.Take();
  uint64_t notes = 0;
  if (!takeNumber(in, notes) || notes > limits.MaxNotes + 1) damaged();
  for (uint64_t n = 0; n < notes; ++n) {
    uint64_t row = 0, column = 0, bytes = 0;
    if (!takeNumber(in, row) || !takeNumber(in, column) || !takeNumber(in, bytes) || bytes > in.size() ||
        bytes > kMaxChildReason)
      damaged();
    out.Notes.push_back({static_cast<size_t>(row), static_cast<size_t>(column), std::string(in.substr(0, bytes))});
    in.remove_prefix(bytes);
  }
  // Bytes left over mean the counts and the contents disagree, so the whole answer is refused.
  if (!in.empty()) damaged();
  return out;
}

// A pipe may take only part of the bytes, so the rest is offered again. An error ends the writing
// silently; the receiver finds out from the answer being cut short.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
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

// A valid string returns at once, uncopied. Otherwise each bad byte gets its own U+FFFD: E2 82
// followed by the letter A becomes two replacements and the A, and 2 is returned.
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
  // The UTF-16 marks are tested first, since plain letters in UTF-16 contain zero bytes. NUL is
  // therefore looked for in the converted text.
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
    const bool little = bytes[0] == '\xFF';
    std::u16string units;
    units.reserve((bytes.size() - 2) / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      // After the mark FF FE the low byte comes first: 41 00 gives 0x0041, the letter A.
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
  // Ten valid multi-byte characters and one stray byte stay UTF-8, while one of each is a tie and
  // goes to Windows-1250. Pure ASCII has no bad bytes and is taken as it is.
  if (bad == 0 || good > bad) {
    text.assign(bytes);
    if (bad) {
      size_t line = 1;
      size_t notedLine = 0;
      for (size_t i = 0; i < bytes.size();) {
        const size_t n = utf8Length(bytes, i);
        // Only the first bad byte of a line is noted, so one garbled line cannot fill the list.
        // The line number stands in the text, while Row and Column stay 0.
        if (!n && notes && notedLine != line) {
          addNote(*notes, kDecodeNotes, 0, 0,
                  rtl::Format("Line %zu: a byte that is not UTF-8 was read as U+FFFD", line));
          notedLine = line;
        }
        if (bytes[i] == '\n') ++line;
        i += n ? n : 1;
      }
      // Done after the notes, whose scan reads the original bytes and not this copy.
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

// The limits are held by reference and must outlive the budget.
void TSheetBudget::AddCells(size_t bytes, size_t count) {
  // Checked before adding, so a huge repeat count cannot wrap the sums.
  if (count > FLimits.MaxCells - std::min(FCells, FLimits.MaxCells))
    throw ESheetError(rtl::Format("The file has more than %zu fields in all", FLimits.MaxCells));
  FCells += count;
  // Dividing the room left avoids multiplying untrusted numbers: with 100 bytes left and cells of
  // 30, three fit and a count of 4 throws. Empty cells skip the test, which would divide by zero.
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
      // Runs last because removing a control character can bring together bytes that were apart;
      // the check has to see the cell as it will stay.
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
  // is a damaged file here, and never this process's memory.
  int fds[2];
  // Close-on-exec keeps the pipe out of any program started from this process meanwhile; a stray
  // copy of the write end would hold back the end of the answer.
  if (::pipe2(fds, O_CLOEXEC) != 0) damaged();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    damaged();
  }
  if (pid == 0) {
    ::close(fds[0]);
    // With the default limits, 4 times 64 MiB plus 2 times 192 MiB is 640 MiB, so the floor of 1
    // GiB applies; larger limits raise the room with them.
    rtl::EnterLimitedChild(std::max<uint64_t>(uint64_t{1} << 30, 4 * uint64_t{limits.MaxFileBytes} +
                                                                     2 * uint64_t{limits.MaxTextBytes}));
    std::string answer;
    // No exception may leave this block, or the child would go on running the parent's code from
    // its copied stack. A reader's own reason is sent back, and anything else ends the child with
    // code 2.
    try {
      answer = encodeSheet(read());
    } catch (const ESheetError& e) {
      answer = std::string("E") + e.what();
    } catch (...) {
      ::_exit(2);
    }
    writeAll(fds[1], answer);
    ::_exit(0);  // nothing of the parent's runs here: no destructors, no flushed buffers, no leak check
  }
  ::close(fds[1]);
  // The answer is bounded by what the limits let through; a child that says more, or takes longer
  // than timeout, is stopped.
  const size_t most = limits.MaxTextBytes + (limits.MaxCells + limits.MaxRows + 2) * sizeof(uint64_t) +
                      (limits.MaxNotes + 2) * (3 * sizeof(uint64_t) + kMaxChildReason);
  std::string answer;
  // The parent has closed its copy of the write end by now; otherwise the pipe would not reach its
  // end when the child exits. The default limits put the bound at 255054848 bytes.
  if (!rtl::CollectChildAnswer(pid, fds[0], most, std::chrono::steady_clock::now() + timeout, answer)) damaged();
  return decodeSheet(answer, limits, damaged);
}

// Applies the same row, column, cell and total checks as reading does, then puts the writer's
// prefix before the message of the first bound passed.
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
