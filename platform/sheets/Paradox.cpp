#include "platform/sheets/Paradox.h"

// pxlib's header does not declare its functions as C for C++, nor its reading from a stream of
// the caller's, which the library exports.
extern "C" {
#include <paradox.h>
int PX_set_io_stream(pxdoc_t* pxdoc, ssize_t (*readproc)(pxdoc_t*, pxstream_t*, size_t, void*),
                     ssize_t (*writeproc)(pxdoc_t*, pxstream_t*, size_t, void*),
                     int (*seekproc)(pxdoc_t*, pxstream_t*, long, int),
                     long (*tellproc)(pxdoc_t*, pxstream_t*));
int PX_open_stream(pxdoc_t* pxdoc, void* stream);
}

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_set>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetBuilder.h"

namespace vistrel::sheets {
namespace {

const char* const kDamaged = "The file is not a Paradox table or is damaged";

// pxlib reports through the handler and carries on with an error result; nothing may leave the
// program for it.
void onError(pxdoc_t*, int, const char*, void*) {}
// pxlib loses some of its blocks on damaged files (a BCD value it cannot read): every block of one
// reading is kept here, and what is left is freed when the reading ends.
thread_local std::unordered_set<void*>* tBlocks = nullptr;

void* allocate(pxdoc_t*, size_t size, const char*) {
  void* mem = std::calloc(1, size ? size : 1);
  if (mem && tBlocks) tBlocks->insert(mem);
  return mem;
}
void* reallocate(pxdoc_t*, void* mem, size_t size, const char*) {
  void* moved = std::realloc(mem, size ? size : 1);
  if (moved && tBlocks) {
    tBlocks->erase(mem);
    tBlocks->insert(moved);
  }
  return moved;
}
void release(pxdoc_t*, void* mem) {
  if (tBlocks) tBlocks->erase(mem);
  std::free(mem);
}

// The blocks of one reading, freed at its end.
struct TBlocks {
  std::unordered_set<void*> Live;
  TBlocks() { tBlocks = &Live; }
  ~TBlocks() {
    tBlocks = nullptr;
    for (void* mem : Live) std::free(mem);
  }
  TBlocks(const TBlocks&) = delete;
  TBlocks& operator=(const TBlocks&) = delete;
};
// The table in memory. A read past the end gives zeros: pxlib takes the buffer as read whatever
// the count, and a damaged chain of blocks would otherwise keep it on one block's head for ever.
struct TSource {
  std::string_view Bytes;
  size_t At = 0;
};
ssize_t readSource(pxdoc_t*, pxstream_t* stream, size_t count, void* buffer) {
  auto* s = static_cast<TSource*>(stream->s.stream);
  const size_t got = s->At < s->Bytes.size() ? std::min(count, s->Bytes.size() - s->At) : 0;
  std::memcpy(buffer, s->Bytes.data() + s->At, got);
  std::memset(static_cast<char*>(buffer) + got, 0, count - got);
  s->At += count;
  return static_cast<ssize_t>(got);
}
ssize_t writeSource(pxdoc_t*, pxstream_t*, size_t, void*) { return -1; }
int seekSource(pxdoc_t*, pxstream_t* stream, long offset, int whence) {
  auto* s = static_cast<TSource*>(stream->s.stream);
  const long base = whence == SEEK_SET   ? 0
                    : whence == SEEK_CUR ? static_cast<long>(s->At)
                                         : static_cast<long>(s->Bytes.size());
  if (offset < -base) return -1;
  s->At = static_cast<size_t>(base + offset);
  return 0;
}
long tellSource(pxdoc_t*, pxstream_t* stream) {
  return static_cast<long>(static_cast<TSource*>(stream->s.stream)->At);
}

struct TDoc {
  pxdoc_t* P = nullptr;
  bool Open = false;
  ~TDoc() {
    if (!P) return;
    if (Open) PX_close(P);
    PX_delete(P);
  }
};

// The memo file beside the table, as the table's name spells its extension or in either case.
std::string memoFile(const std::string& fileName) {
  for (const char* ext : {".mb", ".MB", ".Mb"}) {
    const std::string name = rtl::ChangeFileExt(fileName, ext);
    std::error_code ec;
    if (std::filesystem::is_regular_file(name, ec)) return name;
  }
  return {};
}

// Texts come from pxlib as the table keeps them and are read in its code page here, so that a
// byte the code page lacks costs one letter, counted in lacking, not the whole text.
std::string valueText(pxdoc_t* p, const pxfield_t& field, const pxval_t& v, const std::string& page,
                      size_t& lacking) {
  if (v.isnull) return {};
  switch (field.px_ftype) {
    case pxfAlpha:
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb:
    case pxfBCD:
      return v.value.str.val ? CodePageText(std::string_view(v.value.str.val,
                                                             static_cast<size_t>(std::max(0, v.value.str.len))),
                                            page, &lacking)
                             : std::string();
    case pxfShort:
    case pxfLong:
    case pxfAutoInc:
      // A field of zero bytes, Paradox's empty number, comes back as the type's least value.
      if (v.value.lval == (field.px_ftype == pxfShort ? -32768L : -2147483648L)) return {};
      return std::to_string(v.value.lval);
    case pxfLogical:
      return v.value.lval ? "True" : "False";
    case pxfCurrency:
    case pxfNumber:
      return NumberText(v.value.dval);
    case pxfDate: {
      char* text = PX_date2string(p, v.value.lval, "Y-m-d");
      std::string out = text ? text : "";
      release(p, text);
      return out;
    }
    case pxfTime: {
      char* text = PX_time2string(p, v.value.lval, "H:i:s");
      std::string out = text ? text : "";
      release(p, text);
      return out;
    }
    case pxfTimestamp: {
      char* text = PX_timestamp2string(p, v.value.dval, "Y-m-d H:i:s");
      std::string out = text ? text : "";
      release(p, text);
      return out;
    }
    default:
      return {};  // pictures, OLE objects and raw bytes are no contact data
  }
}

uint32_t le(std::string_view b, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

// pxlib copies a field of a fixed-size type into a buffer of that size whatever width the header
// gives it: each type's width is checked first.
bool widthFits(char type, int width) {
  switch (type) {
    case pxfShort:
      return width == 2;
    case pxfLong:
    case pxfDate:
    case pxfTime:
    case pxfAutoInc:
      return width == 4;
    case pxfCurrency:
    case pxfNumber:
    case pxfTimestamp:
      return width == 8;
    case pxfLogical:
      return width == 1;
    case pxfBCD:
      return width == 17;
    case pxfAlpha:
    case pxfBytes:
      return width >= 1 && width <= 255;
    case pxfMemoBLOb:
    case pxfBLOb:
    case pxfFmtMemoBLOb:
    case pxfOLE:
    case pxfGraphic:
      return width >= 10 && width <= 255;
    default:
      return false;
  }
}

// pxlib follows the chain of data blocks from the header as it stands: a chain that loops or
// leaves the file would keep it reading forever. The chain is walked here first.
void checkBlocks(std::string_view file) {
  if (file.size() < 0x60) throw ESheetError(kDamaged);
  const size_t headerSize = le(file, 0x02, 2), blockKb = static_cast<unsigned char>(file[0x05]);
  const size_t first = le(file, 0x0E, 2);
  if (blockKb < 1 || blockKb > 32 || headerSize < 0x58 || headerSize > file.size())
    throw ESheetError(kDamaged);
  const size_t blockSize = blockKb * 1024;
  const size_t blocks = (file.size() - headerSize + blockSize - 1) / blockSize;
  std::vector<bool> seen(blocks + 1, false);
  for (size_t block = first; block != 0;) {
    if (block > blocks || seen[block]) throw ESheetError(kDamaged);
    seen[block] = true;
    const size_t at = headerSize + (block - 1) * blockSize;
    if (at + 6 > file.size()) throw ESheetError(kDamaged);
    block = le(file, at, 2);
  }
}

}  // namespace

TSheet ReadParadoxFile(const std::string& fileName, const TSheetLimits& limits) {
  const std::string bytes = ReadFileBytes(fileName, limits);
  checkBlocks(bytes);
  TSource source{bytes, 0};
  static std::once_flag booted;
  std::call_once(booted, [] { PX_boot(); });
  TBlocks blocks;  // outlives the document, which frees its blocks through it
  TDoc doc;
  doc.P = PX_new2(onError, allocate, reallocate, release);
  if (!doc.P) throw ESheetError(kDamaged);
  if (PX_set_io_stream(doc.P, readSource, writeSource, seekSource, tellSource) < 0 || !doc.P->px_stream)
    throw ESheetError(kDamaged);
  doc.P->read = doc.P->px_stream->read;
  doc.P->seek = doc.P->px_stream->seek;
  doc.P->tell = doc.P->px_stream->tell;
  doc.P->write = doc.P->px_stream->write;
  if (PX_open_stream(doc.P, &source) < 0) throw ESheetError(kDamaged);
  doc.Open = true;
  const std::string memo = memoFile(fileName);
  if (!memo.empty()) PX_set_blob_file(doc.P, memo.c_str());
  const int fields = PX_get_num_fields(doc.P), records = PX_get_num_records(doc.P);
  if (fields <= 0 || records < 0 || !doc.P->px_head) throw ESheetError(kDamaged);
  // pxlib takes the fields' widths as they stand and reads past a record that they overrun.
  int64_t width = 0;
  for (int f = 0; f < fields; ++f) {
    const pxfield_t* field = PX_get_field(doc.P, f);
    if (!field || !widthFits(field->px_ftype, field->px_flen)) throw ESheetError(kDamaged);
    width += field->px_flen;
  }
  if (width > doc.P->px_head->px_recordsize) throw ESheetError(kDamaged);
  const int codePage = doc.P->px_head->px_doscodepage;
  const std::string page = codePage > 0 ? "CP" + std::to_string(codePage) : std::string();
  TSheetBuilder sheet(limits);
  CheckRowCount(static_cast<size_t>(records) + 1, limits);
  TSheetRow names;
  std::vector<pxfield_t> info;
  for (int f = 0; f < fields; ++f) {
    const pxfield_t* field = PX_get_field(doc.P, f);
    if (!field) throw ESheetError(kDamaged);
    info.push_back(*field);
    names.push_back(field->px_fname ? CodePageText(field->px_fname, page) : std::string());
  }
  sheet.Add(std::move(names));
  for (int r = 0; r < records; ++r) {
    pxval_t** values = PX_retrieve_record(doc.P, r);
    if (!values) throw ESheetError(kDamaged);
    TSheetRow row;
    for (int f = 0; f < fields; ++f) {
      if (values[f]) {
        size_t lacking = 0;
        sheet.Cell(row, valueText(doc.P, info[static_cast<size_t>(f)], *values[f], page, lacking));
        if (lacking)
          AddNote(sheet.Sheet(), sheet.Sheet().Rows.size() + 1, static_cast<size_t>(f) + 1,
                  "Letters the code page lacks were read as U+FFFD", limits);
        const char t = info[static_cast<size_t>(f)].px_ftype;
        if (t != pxfShort && t != pxfLong && t != pxfAutoInc && t != pxfLogical && t != pxfCurrency &&
            t != pxfNumber && t != pxfDate && t != pxfTime && t != pxfTimestamp)
          release(doc.P, values[f]->value.str.val);
        release(doc.P, values[f]);
      } else {
        sheet.Cell(row, std::string());
      }
    }
    release(doc.P, values);
    sheet.AddCounted(std::move(row));
  }
  return sheet.Take();
}

}  // namespace vistrel::sheets
