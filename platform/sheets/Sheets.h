// Contacts' exchange files as plain rows of texts: the shared types of the readers and writers in
// this folder, the bounds every reader keeps to, and the text decoding of files of other programs.
// Every file read here is outside input: a damaged one gives ESheetError with a clear text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace vistrel::sheets {

VISTREL_DECLARE_ERROR(ESheetError, EVistrelError);

using TSheetRow = std::vector<std::string>;  // UTF-8 cells, left to right

// The first sheet of a file, top to bottom; rows may differ in length.
struct TSheet {
  std::vector<TSheetRow> Rows;
};

// What a reader accepts; each overrun is an ESheetError naming the bound.
struct TSheetLimits {
  size_t MaxFileBytes = size_t{64} << 20;   // the file itself
  size_t MaxEntryBytes = size_t{64} << 20;  // one zip entry, inflated, whatever its header says
  size_t MaxEntries = 4096;                 // zip entries
  size_t MaxRows = 200000;
  size_t MaxColumns = 1024;
  size_t MaxCellBytes = size_t{1} << 20;
  size_t MaxCells = 4000000;  // cells of the whole sheet, empty ones between values included
  int32_t MaxXmlDepth = 64;
};

// The bytes of a file of at most limits.MaxFileBytes. ESheetError "Cannot open file \"%s\"",
// "File \"%s\" is larger than %zu bytes".
std::string ReadFileBytes(const std::string& fileName, const TSheetLimits& limits);
// Writes bytes through a temporary file renamed over the target (the old file stays when it fails).
void WriteFileBytes(const std::string& fileName, std::string_view bytes);

// True when s is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view s);
// A text file of another program as UTF-8: UTF-8 with or without its byte-order mark, UTF-16 with
// a mark (either order), anything else as Windows-1250. ESheetError "The file is not a text file"
// for text holding NUL characters (a binary file).
std::string DecodeText(std::string_view bytes);
inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// Checks the shape of a finished row against limits (columns, cell bytes).
void CheckRow(const TSheetRow& row, const TSheetLimits& limits);
// ESheetError "The file has more than %zu rows" when rows passes the bound.
void CheckRowCount(size_t rows, const TSheetLimits& limits);
// ESheetError "The file has more than %zu fields in all" when cells passes the bound.
void CheckCellCount(size_t cells, const TSheetLimits& limits);

}  // namespace vistrel::sheets
