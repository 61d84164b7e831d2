// Contacts' exchange files as plain rows of texts: the shared types of the readers and writers in
// this folder, the bounds every reader keeps to, and the text decoding of files of other programs.
// Every file read here is outside input: a damaged one gives ESheetError with a clear text.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace vistrel::sheets {

VISTREL_DECLARE_ERROR(ESheetError, EVistrelError);

using TSheetRow = std::vector<std::string>;  // UTF-8 cells, left to right

// Something a reader changed in or left out of what the file holds, for the summary after the
// import. Row and Column count from 1 in the sheet's rows and cells (0: the whole file or the whole
// row); Text is English, made by rtl::Format from a fixed pattern the import localises as it does
// the readers' reasons.
struct TSheetNote {
  size_t Row = 0;
  size_t Column = 0;
  std::string Text;
};

// The first sheet of a file, top to bottom; rows may differ in length.
struct TSheet {
  std::vector<TSheetRow> Rows;
  std::vector<TSheetNote> Notes{};  // in the order met, at most TSheetLimits::MaxNotes
};

// What a reader accepts; each overrun is an ESheetError naming the bound.
struct TSheetLimits {
  size_t MaxFileBytes = size_t{64} << 20;   // the file itself
  size_t MaxEntryBytes = size_t{64} << 20;  // one zip entry, inflated, whatever its header says
  size_t MaxEntries = 4096;                 // zip entries
  size_t MaxRows = 200000;
  size_t MaxColumns = 1024;
  size_t MaxCellBytes = size_t{1} << 20;
  // Cells of the whole sheet, empty ones between values and every repeat included: room for a
  // table of MaxRows contacts with all their fields.
  size_t MaxCells = 6000000;
  // The text of all cells together, every repeat and every copy of a shared text counted.
  size_t MaxTextBytes = size_t{192} << 20;
  int32_t MaxXmlDepth = 64;
  size_t MaxNotes = 1000;
};

// What a reader has given so far, counted as it goes, so that no file gives more than its limits
// however its cells repeat or share their texts: ESheetError "The file has more than %zu fields in
// all" or "The file holds more than %zu bytes of text" at the first overrun, before the cells are
// made.
class TSheetBudget {
 public:
  explicit TSheetBudget(const TSheetLimits& limits) : FLimits(limits) {}
  // count cells of bytes each (an empty cell between values is a cell of 0 bytes).
  void AddCells(size_t bytes, size_t count = 1);
  // Every cell of a finished row.
  void AddRow(const TSheetRow& row);
  size_t Cells() const { return FCells; }
  size_t TextBytes() const { return FBytes; }

 private:
  const TSheetLimits& FLimits;
  size_t FCells = 0;
  size_t FBytes = 0;
};

// Adds a note; past limits.MaxNotes one last note says that more were left out of the list.
void AddNote(TSheet& sheet, size_t row, size_t column, std::string text, const TSheetLimits& limits);
// What every reader's cells go through before the import sees them: NUL and the other control
// characters a contact cannot keep (tab and line breaks stay) are dropped, and bytes that are not
// UTF-8 become U+FFFD, each cell changed noted. Line breaks become "\n" (CR LF and CR alike).
void CleanSheet(TSheet& sheet, const TSheetLimits& limits);

// The bytes of a file of at most limits.MaxFileBytes. ESheetError "Cannot open file \"%s\"",
// "File \"%s\" is larger than %zu bytes".
std::string ReadFileBytes(const std::string& fileName, const TSheetLimits& limits);
// Writes bytes through a temporary file renamed over the target (the old file stays when it fails).
void WriteFileBytes(const std::string& fileName, std::string_view bytes);

// True when s is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view s);
// A text file of another program as UTF-8: UTF-8 with or without its byte-order mark, UTF-16 with
// a mark (either order), anything else as Windows-1250. Text that is UTF-8 but for a few bytes
// stays UTF-8 with those bytes as U+FFFD, and UTF-16 of odd length loses its last byte, each noted
// in notes (Row: the line) when given. ESheetError "The file is not a text file" for text holding
// NUL characters (a binary file).
std::string DecodeText(std::string_view bytes, std::vector<TSheetNote>* notes = nullptr);
// The bytes of the UTF-8 character that begins at s[at]; 0 when none does.
size_t Utf8CharBytes(std::string_view s, size_t at);
// s with every byte that is not part of a UTF-8 character replaced by U+FFFD; the bytes replaced.
size_t ReplaceInvalidUtf8(std::string& s);
inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// Whether a reader keeping to limits takes every row of sheet (rows, fields a row, field bytes,
// fields and text in all): ESheetError "The table is too large to be read back: <the bound's
// message>" otherwise. Writers check what they are given, before they write.
void CheckReadable(const TSheet& sheet, const TSheetLimits& limits);
// The sheet read returns, read in a forked child process: for a library that cannot be trusted
// with damaged input. A crash, a signal, an exit other than its answer's, an answer cut short or
// malformed, or no end within timeout (the child is then killed) is ESheetError(damagedText)
// here; an ESheetError read throws comes back with its text. The rows come back within limits as
// every reader's do, and the notes with them. The child's address space is capped a little above what it has from this
// process, so that a damaged file's huge allocation ends the child alone.
TSheet ReadSheetInChild(const std::function<TSheet()>& read, const TSheetLimits& limits,
                        const std::string& damagedText,
                        std::chrono::milliseconds timeout = std::chrono::minutes(1));
// The address space a reader process may take beyond what it has at its start, in bytes.
size_t ReaderRoom(const TSheetLimits& limits);
// Checks the shape of a finished row against limits (columns, cell bytes).
void CheckRow(const TSheetRow& row, const TSheetLimits& limits);
// ESheetError "The file has more than %zu rows" when rows passes the bound.
void CheckRowCount(size_t rows, const TSheetLimits& limits);
// ESheetError "The file has more than %zu fields in all" when cells passes the bound.
void CheckCellCount(size_t cells, const TSheetLimits& limits);

}  // namespace vistrel::sheets
