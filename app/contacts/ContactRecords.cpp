/*
 * Joins the contacts table to the panel's numbered edits and to the shapes of the current page.
 * TContactCursor keeps one pending record in a buffer: typing fills it, Post writes it, and the
 * moves and the search post it before they leave the record. TContactBinder asks its caller for
 * each edit's text and puts it into the bound shapes, taking pictures from its TLogoCache.
 * DeleteAllContacts may put another table behind the cursor, after which Reopened drops the
 * pending edit and applies the kept search again.
 */
#include "app/contacts/ContactRecords.h"

#include <algorithm>
#include <filesystem>

#include "app/contacts/DataModule.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/resources/dtpBitmapResource.h"
#include "docengine/resources/dtpResource.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/dtpAppServices.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/text/dtpPolygonText.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

// The rows stand in panel order, not by Number: 11 and 12 come before 6. Each Number from 1 to
// ContactEditCount occurs once, and the cursor's buffers are indexed by it, so a new edit needs
// the count raised as well.
const std::vector<TContactEditInfo> kEdits = {
    {1, "COMPANY", "sLabel3", false}, {2, "CITY", "sLabel4", false},   {3, "STREET", "sLabel5", false},
    {4, "TELEC", "sLabel6", false},   {5, "WWW", "sLabel7", false},    {11, "EMAILC", "sLabel8", false},
    {12, "INFO", "sLabel9", false},   {6, "NAME", "sLabel10", true},   {7, "POSI", "sLabel11", true},
    {8, "TELEO", "sLabel12", true},   {9, "TELEM", "sLabel13", true},  {10, "EMAILO", "sLabel14", true},
    {13, "INFO1", "sLabel15", true},  {14, "INFO2", "sLabel16", true}, {15, "INFO3", "sLabel21", false}};

constexpr const char* kEditPrefix = "sDBEdit";

}  // namespace

const std::vector<TContactEditInfo>& ContactEdits() { return kEdits; }

// Searches by Number because a row's position says nothing: edit 6, NAME, is the eighth row. The
// pointer leads into the constant table, so the caller does not own it.
const TContactEditInfo* ContactEditByNumber(int32_t number) {
  for (const TContactEditInfo& e : kEdits)
    if (e.Number == number) return &e;
  return nullptr;
}

std::string ContactEditName(int32_t number) { return kEditPrefix + std::to_string(number); }

int32_t BoundContactEdit(const TdtpShape& shape) {
  if (shape.GetTag() != 1) return 0;
  const std::string name = shape.GetName();
  // Whole names are compared, so "sDBEdit12" is not taken for edit 1, and "sDBEdit01" is bound to
  // nothing.
  for (int32_t n = 1; n <= ContactEditCount; ++n)
    if (name == ContactEditName(n)) return n;
  return 0;
}

std::string ClipContactValue(const std::string& text) {
  size_t i = 0;
  for (int32_t chars = 0; i < text.size() && chars < ContactFieldSize; ++chars) {
    // One round takes a lead byte and the 10xxxxxx bytes after it: "ł" (C5 82) moves i by two and
    // chars by one, so 200 such letters keep 400 bytes. The first step is unconditional, so even a
    // stray continuation byte moves the loop on.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

// --- The record cursor ------------------------------------------------------------------------

db::TTable* TContactCursor::table() const { return FData.dbf1.get(); }

bool TContactCursor::Active() const { return table() != nullptr; }

int32_t TContactCursor::RecordCount() const { return table() ? table()->RecordCount() : 0; }

int32_t TContactCursor::RecNo() const { return table() ? table()->GetRecNo() : 0; }

// The pending edit is posted before the step, because Post writes to the current record and would
// otherwise change the one moved to. A move out of an edit therefore reports twice, once from Post
// and once here.
void TContactCursor::move(const std::function<void(db::TTable&)>& step) {
  db::TTable* t = table();
  if (!t) return;
  if (Editing()) Post();
  step(*t);
  changed();
}

void TContactCursor::First() {
  move([](db::TTable& t) { t.First(); });
}

void TContactCursor::Prior() {
  move([](db::TTable& t) { t.SetRecNo(std::max(1, t.GetRecNo() - 1)); });
}

void TContactCursor::Next() {
  move([](db::TTable& t) { t.SetRecNo(t.GetRecNo() + 1); });
}

void TContactCursor::Last() {
  move([](db::TTable& t) { t.SetRecNo(t.RecordCount()); });
}

void TContactCursor::MoveTo(int32_t recNo) {
  // The inner max keeps the upper bound at 1 for an empty table; std::clamp is undefined when its
  // upper bound lies below the lower one.
  move([recNo](db::TTable& t) { t.SetRecNo(std::clamp(recNo, 1, std::max(1, t.RecordCount()))); });
}

void TContactCursor::startEdit() {
  for (int32_t n = 1; n <= ContactEditCount; ++n) {
    FBuffer[static_cast<size_t>(n)] = FState == TState::sInsert ? std::string() : FieldText(n);
    FTouched[static_cast<size_t>(n)] = false;
  }
}

void TContactCursor::Insert() {
  if (!table()) return;
  if (Editing()) Post();
  // Set before startEdit, which hands out empty texts only when it finds the insert state.
  FState = TState::sInsert;
  startEdit();
  changed();
}

void TContactCursor::Post() {
  db::TTable* t = table();
  if (!t || !Editing()) return;
  std::vector<std::pair<std::string, db::TFieldValue>> values;
  for (const TContactEditInfo& e : kEdits) {
    // An edited record sends only the fields typed into: after typing into edit 2 alone, just CITY
    // is written. An insert sends all fifteen, the untouched ones as empty values.
    if (FState == TState::sEdit && !FTouched[static_cast<size_t>(e.Number)]) continue;
    const std::string& v = FBuffer[static_cast<size_t>(e.Number)];
    values.emplace_back(e.Field, v.empty() ? db::TFieldValue{} : db::TFieldValue{v});
  }
  // Remembered here because FState returns to browsing before the write and can then no longer
  // tell an insert from an update.
  const bool inserting = FState == TState::sInsert;
  FState = TState::sBrowse;
  if (inserting)
    t->Insert(values);
  else
    t->Update(values);
  changed();
}

void TContactCursor::Cancel() {
  if (!Editing()) return;
  FState = TState::sBrowse;
  changed();
}

void TContactCursor::Delete() {
  db::TTable* t = table();
  if (!t) return;
  // A pending insert is not in the table yet, so deleting here would remove the stored record the
  // cursor stands on.
  if (FState == TState::sInsert) {
    Cancel();
    return;
  }
  FState = TState::sBrowse;
  if (t->IsEmpty()) return;
  t->Delete();
  changed();
}

std::string TContactCursor::FieldText(int32_t editNumber) const {
  // The number is checked before it serves as an index, so the buffer is read only at 1 to 15.
  const TContactEditInfo* e = ContactEditByNumber(editNumber);
  if (!e) return {};
  if (Editing()) return FBuffer[static_cast<size_t>(editNumber)];
  db::TTable* t = table();
  if (!t || t->IsEmpty()) return {};
  return t->AsString(e->Field);
}

void TContactCursor::SetFieldText(int32_t editNumber, const std::string& text) {
  if (!ContactEditByNumber(editNumber) || !table()) return;
  if (!Editing()) {
    // An empty table has no record to update, so typing starts a new one.
    FState = table()->IsEmpty() ? TState::sInsert : TState::sEdit;
    startEdit();
  }
  FBuffer[static_cast<size_t>(editNumber)] = ClipContactValue(text);
  FTouched[static_cast<size_t>(editNumber)] = true;
  changed();
}

void TContactCursor::Search(const std::string& text, bool byName) {
  db::TTable* t = table();
  if (!t) return;
  // Posted first, since the filter and First change which record is current.
  if (Editing()) Post();
  FSearch = text;
  FSearchByName = byName;
  if (text.empty())
    t->ClearFilter();
  else
    t->SetFilter({{byName ? "NAME" : "COMPANY", db::TFilterKind::fkBeginsWith, text}});
  t->First();
  changed();
}

void TContactCursor::Reopened() {
  // The pending edit is dropped without Post, which would write it into the new table.
  FState = TState::sBrowse;
  if (db::TTable* t = table(); t && !FSearch.empty())
    t->SetFilter({{FSearchByName ? "NAME" : "COMPANY", db::TFilterKind::fkBeginsWith, FSearch}});
  changed();
}

// --- Logos --------------------------------------------------------------------------------------

std::shared_ptr<const gr32::TBitmap32> TLogoCache::Get(const std::string& fileName, float widthMm, float heightMm,
                                                       float dpi) {
  std::error_code ec;
  const fs::path path(fileName);
  if (fileName.empty() || !fs::is_regular_file(path, ec))
    throw EVistrelError(rtl::Format("Cannot find file \"%s\"", fileName.c_str()));
  const uintmax_t size = fs::file_size(path, ec);
  const auto time = fs::last_write_time(path, ec);
  if (ec) throw EVistrelError(rtl::Format("Cannot open file \"%s\"", fileName.c_str()));
  // Checked before the load, so an oversized file is refused without being decoded.
  if (size > static_cast<uintmax_t>(MaxFileBytes))
    throw EVistrelError(rtl::Format("The picture \"%s\" is larger than %lld bytes", fileName.c_str(),
                                    static_cast<long long>(MaxFileBytes)));
  const int64_t stamp = time.time_since_epoch().count();
  for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
    // A file saved again under its name differs in size or time and is decoded anew, as is the
    // same file for another box or resolution.
    if (it->Name == fileName && it->Size == size && it->Time == stamp && it->Width == widthMm &&
        it->Height == heightMm && it->Dpi == dpi) {
      // Moves the entry to the front without copying it, so that the back of the list stays the
      // entry unused for longest.
      FEntries.splice(FEntries.begin(), FEntries, it);
      return FEntries.front().Picture;
    }
  }
  // Counted before the load, so failed attempts count too.
  ++FDecodes;
  auto picture = std::make_shared<gr32::TBitmap32>();
  {
    // The bitmap belongs to the probe, which ends with this block; the pixels are copied out
    // before that.
    TdtpBitmapResource probe;
    probe.LoadFromFile(fileName, widthMm, heightMm, dpi);
    TdtpResourceAccess access(probe);
    const gr32::TBitmap32* bitmap = probe.GetBitmap();
    if (!bitmap || bitmap->Empty())
      throw EVistrelError(rtl::Format("Cannot read the picture \"%s\": not a picture the program can read", fileName.c_str()));
    // The product is taken in 64 bits. 8192 x 4096 is exactly MaxPixels and passes; one more row
    // is refused.
    if (int64_t(bitmap->GetWidth()) * bitmap->GetHeight() > MaxPixels)
      throw EVistrelError(rtl::Format("The picture \"%s\" is too large", fileName.c_str()));
    picture->Assign(*bitmap);
  }
  // Reached only after a good load, so a failed file is tried again at the next call. A ninth
  // entry pushes out the last one, whose picture lives on while a caller still holds it.
  FEntries.push_front(TEntry{fileName, size, stamp, widthMm, heightMm, dpi, picture});
  if (FEntries.size() > MaxEntries) FEntries.pop_back();
  return picture;
}

// --- Refreshing the bound shapes ----------------------------------------------------------------

TBoundRefresh TContactBinder::Refresh(TdtpDocument& document, const std::function<std::string(int32_t)>& fieldText,
                                      int32_t imageDpiDivisor) {
  TBoundRefresh result;
  TdtpPage* page = document.GetCurrentPage();
  if (!page) return result;
  TdtpDocument::TDisableUndoGuard quiet(document);
  std::string logoName;
  bool logoRead = false;
  std::shared_ptr<const gr32::TBitmap32> logo;
  for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
    TdtpShape* shape = page->GetShapes(i);
    const int32_t edit = shape ? BoundContactEdit(*shape) : 0;
    if (!edit) continue;
    if (auto* text = dynamic_cast<TdtpPolygonText*>(shape)) {
      std::string value = fieldText(edit);
      const std::u16string shown = rtl::Utf8ToUtf16(value.empty() ? "  " : value);
      if (text->GetText() != shown) text->SetText(shown);
      result.HighlightEdit = edit;
    } else if (auto* picture = dynamic_cast<TdtpBitmapShape*>(shape)) {
      // The logo is read at the first bound picture, once per refresh. The flag is set before the
      // load, so a failing file is tried and reported once, and later pictures find no logo and
      // are skipped.
      if (!logoRead) {
        logoRead = true;
        logoName = fieldText(LogoEdit);
        // A contact without a logo keeps the design's picture, and that needs no word.
        if (logoName.empty()) continue;
        try {
          const float dpi = PictureLoadDpi(&document, imageDpiDivisor);
          // The page's size is used, not the shape's, so one decoded bitmap serves each bound
          // picture.
          logo = FLogos.Get(logoName, page->GetDocWidth(), page->GetDocHeight(), dpi);
        } catch (const EVistrelError& e) {
          result.LogoProblem = e.what();
        }
      }
      if (!logo) continue;
      auto applied = std::find_if(FApplied.begin(), FApplied.end(), [shape](const TApplied& a) {
        // The address alone does not identify a shape; the session reference must agree too.
        return a.Shape == shape && a.SessionRef == shape->GetSessionRef();
      });
      if (applied == FApplied.end() || applied->Picture != logo.get()) {
        // The box is read before the load and set again after it, so the shape keeps its place and
        // size whatever the picture measures.
        const float left = shape->GetDocLeft(), top = shape->GetDocTop();
        const float width = shape->GetDocWidth(), height = shape->GetDocHeight();
        picture->GetImage()->LoadFromBitmap(logo.get(), rtl::ExtractFileExt(logoName));
        shape->SetDocBounds(left, top, width, height);
        if (applied == FApplied.end())
          FApplied.push_back({shape, shape->GetSessionRef(), logo.get()});
        else
          applied->Picture = logo.get();
      }
      result.HighlightEdit = edit;
    }
  }
  // A shape that left the page may come back at the same address as another one.
  std::erase_if(FApplied, [page](const TApplied& a) {
    // Only the current page is searched: turning to another page drops these entries, and coming
    // back sets the pictures again.
    for (int32_t i = 0; i < page->GetShapeCount(); ++i)
      if (page->GetShapes(i) == a.Shape) return false;
    return true;
  });
  return result;
}

// --- Delete all -----------------------------------------------------------------------------------

std::string DeleteAllContacts(TDataModule& data) {
  if (!data.dbf1) throw EDataModuleError("The contacts database is not open");
  // Taken while the database is open; the path is needed after Close.
  const std::string folder = rtl::ExtractFilePath(data.datadane1.GetFileName());
  std::string check;
  try {
    {
      // The block ends the transaction before the check and the compaction run.
      db::TTransaction transaction(data.datadane1);
      data.datadane1.Execute("DELETE FROM " + db::QuoteIdentifier(ContactsTableName));
      transaction.Commit();
    }
    check = data.datadane1.IntegrityCheck();
    if (check == "ok") data.datadane1.Compact();
  } catch (const db::EDatabaseBusy&) {
    throw;  // held by another program: nothing is damaged, and nothing is set aside
  } catch (const db::EDatabaseError& e) {
    // The engine found the file damaged on the way.
    check = e.what();
  }
  if (check != "ok") {
    // As the start does with a damaged file: set aside, and an empty one made in its place.
    data.dbf1.reset();
    data.datadane1.Close();
    const std::string aside = rtl::MoveDamagedFileAside(rtl::IncludeTrailingPathDelimiter(folder) + ContactsDatabaseFileName);
    std::string note = data.OpenContacts(folder);
    // A message from OpenContacts itself goes first; this one is built only when opening had
    // nothing to say.
    if (note.empty())
      note = rtl::Format("The contacts database failed its check after the deletion (%s). An empty one is used; the "
                         "damaged file was kept as \"%s\".",
                         check.c_str(), aside.c_str());
    return note;
  }
  data.dbf1->Refresh();
  data.dbf1->ClearFilter();
  return {};
}

}  // namespace vistrel::app
