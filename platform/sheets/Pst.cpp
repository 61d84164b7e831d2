#include "platform/sheets/Pst.h"

extern "C" {
#include <libpst/libpst.h>
}

#include <memory>
#include <unordered_set>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetBuilder.h"

namespace vistrel::sheets {
namespace {

const char* const kDamaged = "The file is not an Outlook data file or is damaged";

struct TColumn {
  const char* Name;
  pst_string pst_item_contact::*Field;  // nullptr: the item's body
};
const TColumn kColumns[] = {
    {"Full name", &pst_item_contact::fullname},
    {"Company", &pst_item_contact::company_name},
    {"Job title", &pst_item_contact::job_title},
    {"Business street", &pst_item_contact::business_street},
    {"Business city", &pst_item_contact::business_city},
    {"Business postal code", &pst_item_contact::business_postal_code},
    {"Business phone", &pst_item_contact::business_phone},
    {"Home phone", &pst_item_contact::home_phone},
    {"Mobile phone", &pst_item_contact::mobile_phone},
    {"E-mail", &pst_item_contact::address1},
    {"E-mail 2", &pst_item_contact::address2},
    {"Web page", &pst_item_contact::business_homepage},
    {"Notes", nullptr},
};

struct TFile {
  pst_file F{};
  bool Open = false;
  ~TFile() {
    if (Open) pst_close(&F);
  }
};

struct TFreeItem {
  void operator()(pst_item* i) const { pst_freeItem(i); }
};
using TItemPtr = std::unique_ptr<pst_item, TFreeItem>;

std::string text(pst_item* item, pst_string& s, size_t bound) {
  if (!s.str) return {};
  pst_convert_utf8(item, &s);
  std::string out = s.str ? s.str : "";
  if (out.size() > bound)
    throw ESheetError(rtl::Format("A field of the file is longer than %zu bytes", bound));
  return IsValidUtf8(out) ? out : FieldText(out);
}

// The reading itself, in the child: libpst takes sizes from the file as they stand, for its
// allocations and its copies alike.
TSheet readHere(const std::string& fileName, const TSheetLimits& limits) {
  TFile file;
  if (pst_open(&file.F, fileName.c_str(), "windows-1250") != 0) throw ESheetError(kDamaged);
  file.Open = true;
  if (pst_load_index(&file.F) != 0 || !file.F.d_head) throw ESheetError(kDamaged);
  pst_load_extended_attributes(&file.F);
  TItemPtr root(pst_parse_item(&file.F, file.F.d_head, nullptr));
  if (!root) throw ESheetError(kDamaged);
  pst_desc_tree* top = pst_getTopOfFolders(&file.F, root.get());
  if (!top) throw ESheetError(kDamaged);

  TSheetBuilder sheet(limits);
  TSheetRow names;
  for (const TColumn& c : kColumns) names.emplace_back(c.Name);
  sheet.Add(std::move(names));
  // Every descriptor once, depth first; the walk is bounded should a damaged index loop.
  size_t visited = 0;
  const size_t most = limits.MaxRows * 8 + 1024;
  // A contact counts where Outlook shows it, in a folder: the index also holds copies elsewhere
  // (a distribution list's own member, for one), under nodes that are no folder.
  std::unordered_set<const pst_desc_tree*> folders{top};
  for (pst_desc_tree* d = top->child; d; d = pst_getNextDptr(d)) {
    if (++visited > most) throw ESheetError(kDamaged);
    if (!d->desc) continue;
    TItemPtr item(pst_parse_item(&file.F, d, nullptr));
    if (item && item->folder) folders.insert(d);
    const pst_desc_tree* parent = d->parent;  // libpst packs the node: a copy, not a reference into it
    if (!item || !item->contact || item->type != PST_TYPE_CONTACT || !folders.count(parent)) continue;
    TSheetRow row;
    for (const TColumn& c : kColumns)
      row.push_back(text(item.get(), c.Field ? item->contact->*c.Field : item->body, limits.MaxCellBytes));
    sheet.Add(std::move(row));
  }
  TSheet out = sheet.Take();
  // Outlook's password is a check value that Outlook alone asks for; it encrypts nothing.
  if (root->message_store && root->message_store->pwd_chksum != 0)
    AddNote(out, 0, 0, "Outlook protects the file with a password, which guards none of its contents; it was read without it", limits);
  return out;
}

}  // namespace

TSheet ReadPstContacts(const std::string& fileName, const TSheetLimits& limits, std::chrono::milliseconds timeout) {
  (void)ReadFileBytes(fileName, limits);  // the size bound, before the library reads it
  return ReadSheetInChild([&] { return readHere(fileName, limits); }, limits, kDamaged, timeout);
}

TSheet ReadPstContactsInProcess(const std::string& fileName, const TSheetLimits& limits) {
  (void)ReadFileBytes(fileName, limits);
  return readHere(fileName, limits);
}

}  // namespace vistrel::sheets
