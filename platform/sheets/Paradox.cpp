#include "platform/sheets/Paradox.h"

// pxlib's header does not declare its functions as C for C++.
extern "C" {
#include <paradox.h>
}

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetBuilder.h"

namespace vistrel::sheets {
namespace {

const char* const kDamaged = "The file is not a Paradox table or is damaged";

// pxlib reports through the handler and carries on with an error result; nothing may leave the
// program for it.
void onError(pxdoc_t*, int, const char*, void*) {}
void* allocate(pxdoc_t*, size_t size, const char*) { return std::calloc(1, size ? size : 1); }
void* reallocate(pxdoc_t*, void* mem, size_t size, const char*) { return std::realloc(mem, size ? size : 1); }
void release(pxdoc_t*, void* mem) { std::free(mem); }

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

std::string valueText(pxdoc_t* p, const pxfield_t& field, const pxval_t& v) {
  if (v.isnull) return {};
  switch (field.px_ftype) {
    case pxfAlpha:
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb:
    case pxfBCD:
      return v.value.str.val ? FieldText(std::string_view(v.value.str.val, static_cast<size_t>(std::max(0, v.value.str.len))))
                             : std::string();
    case pxfShort:
    case pxfLong:
    case pxfAutoInc:
      // A field of zero bytes, Paradox's empty number, comes back as the type's least value.
      if (v.value.lval == (field.px_ftype == pxfShort ? -32768L : -2147483648L)) return {};
      return std::to_string(v.value.lval);
    case pxfLogical: return v.value.lval ? "True" : "False";
    case pxfCurrency:
    case pxfNumber: return NumberText(v.value.dval);
    case pxfDate: {
      char* text = PX_date2string(p, v.value.lval, "Y-m-d");
      std::string out = text ? text : "";
      std::free(text);
      return out;
    }
    case pxfTime: {
      char* text = PX_time2string(p, v.value.lval, "H:i:s");
      std::string out = text ? text : "";
      std::free(text);
      return out;
    }
    case pxfTimestamp: {
      char* text = PX_timestamp2string(p, v.value.dval, "Y-m-d H:i:s");
      std::string out = text ? text : "";
      std::free(text);
      return out;
    }
    default: return {};  // pictures, OLE objects and raw bytes are no contact data
  }
}

}  // namespace

TSheet ReadParadoxFile(const std::string& fileName, const TSheetLimits& limits) {
  (void)ReadFileBytes(fileName, limits);  // the size bound, before the library reads it
  static std::once_flag booted;
  std::call_once(booted, [] { PX_boot(); });
  TDoc doc;
  doc.P = PX_new2(onError, allocate, reallocate, release);
  if (!doc.P) throw ESheetError(kDamaged);
  if (PX_open_file(doc.P, fileName.c_str()) < 0) throw ESheetError(kDamaged);
  doc.Open = true;
  PX_set_targetencoding(doc.P, "UTF-8");
  const std::string memo = memoFile(fileName);
  if (!memo.empty()) PX_set_blob_file(doc.P, memo.c_str());
  const int fields = PX_get_num_fields(doc.P), records = PX_get_num_records(doc.P);
  if (fields <= 0 || records < 0) throw ESheetError(kDamaged);
  TSheetBuilder sheet(limits);
  CheckRowCount(static_cast<size_t>(records) + 1, limits);
  TSheetRow names;
  std::vector<pxfield_t> info;
  for (int f = 0; f < fields; ++f) {
    const pxfield_t* field = PX_get_field(doc.P, f);
    if (!field) throw ESheetError(kDamaged);
    info.push_back(*field);
    names.push_back(field->px_fname ? FieldText(field->px_fname) : std::string());
  }
  sheet.Add(std::move(names));
  for (int r = 0; r < records; ++r) {
    pxval_t** values = PX_retrieve_record(doc.P, r);
    if (!values) throw ESheetError(kDamaged);
    TSheetRow row;
    for (int f = 0; f < fields; ++f) {
      if (values[f]) {
        row.push_back(valueText(doc.P, info[static_cast<size_t>(f)], *values[f]));
        const char t = info[static_cast<size_t>(f)].px_ftype;
        if (t != pxfShort && t != pxfLong && t != pxfAutoInc && t != pxfLogical && t != pxfCurrency &&
            t != pxfNumber && t != pxfDate && t != pxfTime && t != pxfTimestamp)
          std::free(values[f]->value.str.val);
        std::free(values[f]);
      } else {
        row.emplace_back();
      }
    }
    std::free(values);
    sheet.Add(std::move(row));
  }
  return sheet.Take();
}

}  // namespace vistrel::sheets
