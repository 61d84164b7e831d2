// The contacts panel without its widgets: the fifteen field edits and their fields, the binding
// of shapes to them ("sDBEdit"n with Tag 1), a record cursor with its edit buffer over the contacts
// table (the navigator's moves, insert, delete, post and cancel), the prefix search, the refresh of
// the bound shapes with the logo decoded once per file, and the two-column layout rule.
// No toolkit.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Table.h"
#include "platform/gr32/GR32.h"

namespace vistrel {
class TdtpDocument;
class TdtpPage;
class TdtpShape;
}  // namespace vistrel

namespace vistrel::app {

class TDataModule;

inline constexpr int32_t ContactEditCount = 15;
// The edit of the logo's file name (INFO3), which every bound picture shows.
inline constexpr int32_t LogoEdit = 15;

struct TContactEditInfo {
  int32_t Number = 0;        // sDBEdit<Number>
  const char* Field = "";    // the contacts table's field
  const char* Label = "";    // the label's name, also its language constant's stem
  bool RightColumn = false;
};

// The edits in the panel's order: the left column top-down, the right one, then the logo.
const std::vector<TContactEditInfo>& ContactEdits();
// nullptr outside 1..15.
const TContactEditInfo* ContactEditByNumber(int32_t number);
// "sDBEdit" + number.
std::string ContactEditName(int32_t number);
// The edit a top-level shape is bound to (its name "sDBEdit"n, n 1..15, and its Tag 1); 0 when none.
int32_t BoundContactEdit(const TdtpShape& shape);
// A value of at most the field's 200 characters (code points; a cut never splits one).
std::string ClipContactValue(const std::string& text);

// The record cursor of the panel over the data module's contacts table. Moves post a pending edit
// first, as a data-aware form does; every move, write and search reports OnDataChange.
class TContactCursor {
 public:
  explicit TContactCursor(TDataModule& data) : FData(data) {}

  bool Active() const;
  int32_t RecordCount() const;
  int32_t RecNo() const;
  bool Editing() const { return FState != TState::sBrowse; }
  bool Inserting() const { return FState == TState::sInsert; }

  void First();
  void Prior();
  void Next();
  void Last();
  // The record of that number (1 based, brought into the table).
  void MoveTo(int32_t recNo);
  // An empty record to fill; it reaches the table on Post.
  void Insert();
  void Post();
  void Cancel();
  // Deletes the current record (a pending insert is only dropped).
  void Delete();

  // What the edit of that number shows: the pending edit's value, else the current record's.
  std::string FieldText(int32_t editNumber) const;
  // Types into an edit: the record goes into edit mode (an empty table into insert mode) and the
  // value, cut to 200 characters, is pending until Post.
  void SetFieldText(int32_t editNumber, const std::string& text);

  // The prefix search: an empty text shows every record; otherwise the records whose NAME (byName)
  // or COMPANY begins with text, compared without regard to case beyond ASCII, the first current.
  void Search(const std::string& text, bool byName);
  const std::string& SearchText() const { return FSearch; }

  // After the table was replaced (delete all): forget the pending edit, keep the search.
  void Reopened();

  std::function<void()> OnDataChange;

 private:
  enum class TState { sBrowse, sEdit, sInsert };
  db::TTable* table() const;
  void move(const std::function<void(db::TTable&)>& step);
  void changed() const {
    if (OnDataChange) OnDataChange();
  }
  void startEdit();

  TDataModule& FData;
  TState FState = TState::sBrowse;
  std::vector<std::string> FBuffer = std::vector<std::string>(ContactEditCount + 1);
  std::vector<bool> FTouched = std::vector<bool>(ContactEditCount + 1);
  std::string FSearch;
  bool FSearchByName = false;
};

// Decoded logos, once per file: a file is known by its name, size and modification time and the
// size it was loaded for. Pictures above MaxFileBytes or decoding above MaxPixels are refused.
class TLogoCache {
 public:
  static constexpr int64_t MaxFileBytes = 64ll << 20;
  static constexpr int64_t MaxPixels = 1ll << 25;
  static constexpr size_t MaxEntries = 8;

  // The picture of fileName for a box of widthMm x heightMm at dpi; EVistrelError with the reason
  // for a missing, unreadable or too large one.
  std::shared_ptr<const gr32::TBitmap32> Get(const std::string& fileName, float widthMm, float heightMm, float dpi);
  int32_t Decodes() const { return FDecodes; }

 private:
  struct TEntry {
    std::string Name;
    uintmax_t Size = 0;
    int64_t Time = 0;
    float Width = 0, Height = 0, Dpi = 0;
    std::shared_ptr<const gr32::TBitmap32> Picture;
  };
  std::list<TEntry> FEntries;  // most recently used first
  int32_t FDecodes = 0;
};

// What a refresh of the bound shapes did.
struct TBoundRefresh {
  int32_t HighlightEdit = 0;   // the edit rama1 goes around (the last bound shape's), 0 for none
  std::string LogoProblem;     // why a logo was left as it was, for the status bar
};

// daneztabeli: every top-level shape of the page bound to an edit takes that edit's text ("  "
// for an empty one), every bound picture the logo named by edit 15, loaded for the page's size
// at the document's render resolution / imageDpiDivisor and set back into the shape's own box. A missing, damaged or too large
// logo leaves the picture as it was. Text the shape already shows is not set again. The changes
// record no undo: they are the contact's data, not an edit of the design.
class TContactBinder {
 public:
  TBoundRefresh Refresh(TdtpDocument& document, const std::function<std::string(int32_t)>& fieldText,
                        int32_t imageDpiDivisor);
  TLogoCache& Logos() { return FLogos; }

 private:
  struct TApplied {
    const TdtpShape* Shape = nullptr;
    int32_t SessionRef = 0;
    const gr32::TBitmap32* Picture = nullptr;
  };
  TLogoCache FLogos;
  std::vector<TApplied> FApplied;
};

// Empties the contacts table in one transaction, then checks the file and compacts it. A file that
// fails the check is set aside and an empty database made, as at start; the answer is then a
// message for the user, else empty. EDataModuleError when the table cannot be had.
std::string DeleteAllContacts(TDataModule& data);

}  // namespace vistrel::app
