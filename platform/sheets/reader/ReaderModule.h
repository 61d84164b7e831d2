// A family of formats whose library the reader program maps only for a job of theirs: each is a
// module of its own (reader-modules/<family>.so beside the program), so that a Paradox table costs
// pxlib's start alone, not that of the forty libraries of every format. The same families are
// linked whole into vistrel_readers, for the readers' tests and for reading in a process.
#pragma once

#include <string>
#include <vector>

#include "platform/sheets/SheetJob.h"

namespace vistrel::sheets {

// What one family does with a job. bytes: the file's, read within the job's limits (empty for
// ODBC, whose file is a connection string). A function a family has not is null.
struct TReaderModule {
  TSheet (*Read)(const TSheetJob& job, const std::string& bytes) = nullptr;
  std::vector<std::string> (*TableNames)(const TSheetJob& job, const std::string& bytes) = nullptr;
  void (*Write)(const TSheetJob& job) = nullptr;
};

// A compound file (Word 97-2003, Excel 97-2003) begins so, whatever the name says.
inline bool IsCompoundFile(const std::string& bytes) { return bytes.rfind("\xD0\xCF\x11\xE0", 0) == 0; }

}  // namespace vistrel::sheets

// Each family's module gives its functions under one name, vistrel_reader_<family>.
#define VISTREL_READER_FAMILIES(X) \
  X(paradox) X(dbase) X(html) X(wps) X(access) X(word) X(odbc) X(spss) X(outlook) X(office)
#define VISTREL_READER_ENTRY(family) vistrel_reader_##family
