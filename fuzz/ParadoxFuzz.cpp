// Paradox tables of other programs, read through pxlib from a scratch file.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/Paradox.h"

extern "C" {
#include <paradox.h>
}

#include <cstdlib>
#include <cstring>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows1252.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  try {
    (void)sheets::ReadParadoxFile(fuzz::WriteScratchFile(data, size, ".db"), fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
  }
}

void* allocate(pxdoc_t*, size_t size, const char*) { return std::calloc(1, size); }
void* reallocate(pxdoc_t*, void* mem, size_t size, const char*) { return std::realloc(mem, size); }
void release(pxdoc_t*, void* mem) { std::free(mem); }
void onError(pxdoc_t*, int, const char*, void*) {}

// Text in code page 1250, as a Paradox program of this region writes it ("?" for what it lacks).
std::string cp1250(const std::string& utf8) {
  std::string out;
  for (const char16_t c : rtl::Utf8ToUtf16(utf8)) {
    char byte = '?';
    for (int b = 1; b < 256; ++b)
      if (rtl::AnsiToUnicode(static_cast<uint8_t>(b), 1250) == c) byte = static_cast<char>(b);
    out += byte;
  }
  return out;
}

// A table of the seed sheet's rows written by pxlib itself, in code page 1250.
std::vector<std::string> seeds() {
  sheets::TSheet seed = fuzz::SeedSheet();
  for (sheets::TSheetRow& row : seed.Rows)
    for (std::string& cell : row) cell = cp1250(cell);
  const std::string file = fuzz::ScratchPath("seed.db");  // the run's own folder
  pxdoc_t* p = PX_new2(onError, allocate, reallocate, release);
  auto* fields = static_cast<pxfield_t*>(std::calloc(3, sizeof(pxfield_t)));
  for (size_t i = 0; i < 3; ++i) {
    fields[i].px_fname = strdup(seed.Rows[0][i].c_str());
    fields[i].px_ftype = pxfAlpha;
    fields[i].px_flen = 40;
  }
  std::vector<std::string> out;
  if (PX_create_file(p, fields, 3, file.c_str(), pxfFileTypNonIndexDB) == 0) {
    PX_set_value(p, "codepage", 1250);
    for (size_t r = 1; r < seed.Rows.size(); ++r) {
      pxval_t values[3] = {};
      pxval_t* pointers[3] = {&values[0], &values[1], &values[2]};
      for (size_t i = 0; i < 3; ++i) {
        values[i].type = pxfAlpha;
        values[i].value.str.val = const_cast<char*>(seed.Rows[r][i].c_str());
        values[i].value.str.len = static_cast<int>(seed.Rows[r][i].size());
      }
      PX_insert_record(p, pointers);
    }
    PX_close(p);
    sheets::TSheetLimits limits;
    out.push_back(sheets::ReadFileBytes(file, limits));
    std::remove(file.c_str());
  }
  PX_delete(p);
  return out;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
