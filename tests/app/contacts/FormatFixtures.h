// Files of other programs' formats for the contacts tests: a Paradox table written by pxlib, and
// Polish letters in the code page those programs use.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sheets/Sheets.h"

namespace vistrel::app::test {

inline void writeBytes(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// "Łódź" and "Zażółć" in Windows-1250.
inline const std::string kLodz1250 = "\xA3\xF3\x64\x9F";
inline const std::string kZazolc1250 = "Za\xBF\xF3\xB3\xE6";

inline void onPxError(pxdoc_t*, int, const char* msg, void*) { ADD_FAILURE() << "pxlib: " << msg; }
inline void* pxAlloc(pxdoc_t*, size_t size, const char*) { return std::calloc(1, size); }
inline void* pxRealloc(pxdoc_t*, void* mem, size_t size, const char*) { return std::realloc(mem, size); }
inline void pxFree(pxdoc_t*, void* mem) { std::free(mem); }

// A Paradox table in code page 1250 written by pxlib: NAME, CITY (texts in that code page), IDENT.
inline void writeParadox(const std::string& file, const std::vector<sheets::TSheetRow>& rows) {
  pxdoc_t* p = PX_new2(onPxError, pxAlloc, pxRealloc, pxFree);
  auto* fields = static_cast<pxfield_t*>(std::calloc(3, sizeof(pxfield_t)));
  const char* names[] = {"NAME", "CITY", "IDENT"};
  for (int i = 0; i < 3; ++i) {
    fields[i].px_fname = strdup(names[i]);
    fields[i].px_ftype = i < 2 ? pxfAlpha : pxfLong;
    fields[i].px_flen = i < 2 ? 30 : 4;
  }
  ASSERT_EQ(PX_create_file(p, fields, 3, file.c_str(), pxfFileTypNonIndexDB), 0);
  PX_set_value(p, "codepage", 1250);
  for (const sheets::TSheetRow& row : rows) {
    pxval_t values[3] = {};
    pxval_t* pointers[3] = {&values[0], &values[1], &values[2]};
    for (int i = 0; i < 2; ++i) {
      values[i].type = pxfAlpha;
      values[i].isnull = row[static_cast<size_t>(i)].empty();
      values[i].value.str.val = const_cast<char*>(row[static_cast<size_t>(i)].c_str());
      values[i].value.str.len = static_cast<int>(row[static_cast<size_t>(i)].size());
    }
    values[2].type = pxfLong;
    values[2].isnull = row[2].empty();
    values[2].value.lval = row[2].empty() ? 0 : std::atol(row[2].c_str());
    ASSERT_GE(PX_insert_record(p, pointers), 0);
  }
  PX_close(p);
  PX_delete(p);
}

}  // namespace vistrel::app::test
