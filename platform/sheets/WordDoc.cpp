#include "platform/sheets/WordDoc.h"

extern "C" {
#include <gsf/gsf-input-memory.h>
#include <wv.h>
}

#include <optional>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetBuilder.h"

namespace vistrel::sheets {
namespace {

const char* const kDamaged = "The file is not a Word document or is damaged";

// What the handlers collect: the first table, cell by cell. Word ends each cell with character 7
// and each row with a paragraph of its own marked as the row's end.
struct TCollect {
  TSheetBuilder* Sheet;
  size_t MaxCellBytes;
  bool InTable = false;    // the paragraph being read belongs to a table
  bool RowEnd = false;     // it is the paragraph that ends a row
  bool TableDone = false;  // the first table has been read
  bool Any = false;
  std::string Cell;
  TSheetRow Row;
  std::optional<std::string> Problem;
};

TCollect* collectOf(wvParseStruct* ps) { return static_cast<TCollect*>(ps->userData); }

int onElement(wvParseStruct* ps, wvTag tag, void* props, int) {
  TCollect* c = collectOf(ps);
  if (tag != PARABEGIN || c->TableDone) return 0;
  const auto* pap = static_cast<const PAP*>(props);
  const bool inTable = pap && pap->fInTable;
  if (c->InTable && !inTable && c->Any) c->TableDone = true;  // the paragraph after the table
  c->InTable = inTable;
  c->RowEnd = inTable && pap->fTtp;
  if (inTable && !c->RowEnd && !c->Cell.empty() && c->Cell.back() != '\n') c->Cell += '\n';
  return 0;
}

void append(TCollect* c, const std::string& text) {
  c->Cell += text;
  if (c->Cell.size() > c->MaxCellBytes && !c->Problem)
    c->Problem = rtl::Format("A field of the file is longer than %zu bytes", c->MaxCellBytes);
}

int onChar(wvParseStruct* ps, U16 ch, U8 chartype, U16 lid) {
  TCollect* c = collectOf(ps);
  if (!c->InTable || c->TableDone || c->Problem) return 0;
  if (ch == 7) {  // the end of a cell, or of the row
    c->Any = true;
    if (c->RowEnd) {
      try {
        c->Sheet->Add(std::move(c->Row));
      } catch (const ESheetError& e) {
        c->Problem = e.what();
      }
      c->Row.clear();
    } else {
      while (!c->Cell.empty() && c->Cell.back() == '\n') c->Cell.pop_back();
      c->Row.push_back(std::move(c->Cell));
      if (c->Row.size() > c->Sheet->Limits().MaxColumns && !c->Problem)
        c->Problem = rtl::Format("A row of the file has more than %zu fields", c->Sheet->Limits().MaxColumns);
    }
    c->Cell.clear();
    return 0;
  }
  if (c->RowEnd) return 0;
  if (ch == 13 || ch == 11) {
    append(c, "\n");
  } else if (ch == 9) {
    append(c, "\t");
  } else if (ch >= 32) {
    // libwv marks a character of an 8-bit piece, in the code page of its language, with a
    // chartype other than 0; 0 is UTF-16.
    if (chartype != 0 && ch <= 0xFF) {
      const char byte = static_cast<char>(ch & 0xFF);
      const char* page = wvLIDToCodePageConverter(lid);
      append(c, CodePageText(std::string_view(&byte, 1), page ? page : "CP1252"));
    } else {
      append(c, rtl::Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(ch))));
    }
  }
  return 0;
}

// Fields, pictures and notes give nothing to a contact.
int onSpecialChar(wvParseStruct*, U16, CHP*) { return 0; }

// The reading itself, in the child: libwv reads past its buffers on damaged documents.
TSheet readHere(std::string_view bytes, const TSheetLimits& limits) {
  wvInit();
  GsfInput* input = gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                         static_cast<gsf_off_t>(bytes.size()), FALSE);
  if (!input) throw ESheetError(kDamaged);
  wvParseStruct ps{};
  const int opened = wvInitParser_gsf(&ps, input);
  if (opened != 0) {
    // The parser keeps the input only when it opened.
    if ((opened & 0x7fff) == 0)
      wvOLEFree(&ps);
    else
      g_object_unref(input);
    throw ESheetError(opened & 0x8000 ? "The document is protected by a password" : kDamaged);
  }
  TSheetBuilder sheet(limits);
  TCollect collect{&sheet, limits.MaxCellBytes, false, false, false, false, {}, {}, std::nullopt};
  ps.userData = &collect;
  wvSetElementHandler(&ps, onElement);
  wvSetCharHandler(&ps, onChar);
  wvSetSpecialCharHandler(&ps, onSpecialChar);
  const int read = wvText(&ps);
  wvOLEFree(&ps);
  if (collect.Problem) throw ESheetError(*collect.Problem);
  if (read != 0) throw ESheetError(kDamaged);
  TSheet result = sheet.Take();
  if (result.Rows.empty()) throw ESheetError("The document holds no table");
  return result;
}

}  // namespace

TSheet ReadWordDocTable(std::string_view bytes, const TSheetLimits& limits,
                        std::chrono::milliseconds timeout) {
  if (bytes.size() > limits.MaxFileBytes)
    throw ESheetError(rtl::Format("The file is larger than %zu bytes", limits.MaxFileBytes));
  return ReadSheetInChild([&] { return readHere(bytes, limits); }, limits, kDamaged, timeout);
}

TSheet ReadWordDocTableInProcess(std::string_view bytes, const TSheetLimits& limits) {
  if (bytes.size() > limits.MaxFileBytes)
    throw ESheetError(rtl::Format("The file is larger than %zu bytes", limits.MaxFileBytes));
  return readHere(bytes, limits);
}

}  // namespace vistrel::sheets
