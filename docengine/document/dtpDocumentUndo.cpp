/*
 * Keeps the undo and redo history as two lists of commands, newest at the back. A command whose
 * include-previous flag is set belongs to the same step as the one before it, so Undo and Redo
 * take commands off the back until they meet one without the flag. Each is run through
 * PerformCommand, and what gets recorded meanwhile lands in the opposite list. FUndoSize covers
 * the undo list alone. ArchiveStreamInUse separately tells whether the document still names an
 * archive stream.
 */
#include "docengine/document/dtpDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "docengine/resources/dtpBitmapResource.h"
#include "docengine/model/dtpCommand.h"
#include "docengine/print/dtpPrint.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/model/dtpW2K3Handles.h"
#include "docengine/storage/sdStorage.h"
#include "platform/print/Printers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

// ---------------------------------------------------------------------------------------------
// Undo and redo

TdtpCommand* TdtpDocument::GetUndos(int32_t index) const {
  // The list keeps ownership: the pointer dies once its command is replayed, trimmed or cleared.
  // Index 0 is the oldest.
  if (index < 0 || index >= GetUndoCount()) return nullptr;
  return FUndos[static_cast<size_t>(index)].get();
}

TdtpCommand* TdtpDocument::GetRedos(int32_t index) const {
  if (index < 0 || index >= GetRedoCount()) return nullptr;
  return FRedos[static_cast<size_t>(index)].get();
}

void TdtpDocument::UndoClear() {
  FUndos.clear();
  FRedos.clear();
  FUndoSize = 0;
}

void TdtpDocument::UndoAdd(std::unique_ptr<TdtpCommand> command) {
  if (!GetUndoEnabled() || !command) return;
  // Within a nest the first command opens the step and later ones join it: three additions carry
  // false, true, true.
  if (FUndoNestCount > 0) {
    if (FUndoNestAdditions) command->SetIncludePrev(true);
    FUndoNestAdditions = true;
  }
  // Merging is considered only while nothing can be redone. The earlier record of the same
  // property then stands for both changes, and the new one is discarded.
  const TdtpCommand* last = FRedos.empty() && !FUndos.empty() ? FUndos.back().get() : nullptr;
  if (last && command->GetCommand() == cmdSetProp && last->GetCommand() == cmdSetProp &&
      command->GetRef() == last->GetRef() && command->GetProp() == last->GetProp() &&
      (command->GetValue() == last->GetValue() || FNoRepeatedPropertyChange))
    return;
  FNoRepeatedPropertyChange = false;
  // A fresh edit invalidates the redo list, but during Redo that list is still being replayed and
  // must survive.
  if (!FIsRedoing) FRedos.clear();
  FUndoSize += command->GetSize();
  FUndos.push_back(std::move(command));
  constexpr int64_t cUndoLimit = 10485760;
  // Trims from the oldest end: at 12000000, dropping commands of 1000000 and 900000 leaves
  // 10100000, and trimming stops. The cut may fall inside a step, whose remainder then ends at the
  // front of the list. A single command above the limit is dropped as well.
  size_t drop = 0;
  while (FUndoSize > cUndoLimit && drop < FUndos.size()) FUndoSize -= FUndos[drop++]->GetSize();
  if (drop > 0) FUndos.erase(FUndos.begin(), FUndos.begin() + static_cast<std::ptrdiff_t>(drop));
}

void TdtpDocument::dropCommandsOf(const std::vector<int32_t>& refs) {
  const auto gone = [&refs](const TdtpCommand& c) {
    return std::find(refs.begin(), refs.end(), c.GetRef()) != refs.end();
  };
  for (auto* list : {&FUndos, &FRedos}) {
    std::vector<std::unique_ptr<TdtpCommand>> kept;
    // A step begins at a record that does not include the one before it.
    bool stepOpen = false;
    for (auto& c : *list) {
      const bool startsStep = !c->GetIncludePrev();
      // Must come before the skip below, so that a step's start counts even when its first record
      // goes. With flags false, true, true and the first record removed, the survivors become
      // false, true instead of joining the previous step.
      if (startsStep) stepOpen = false;
      if (gone(*c)) continue;
      c->SetIncludePrev(stepOpen);
      stepOpen = true;
      kept.push_back(std::move(c));
    }
    *list = std::move(kept);
  }
  FUndoSize = 0;
  for (const auto& c : FUndos) FUndoSize += c->GetSize();
}

void TdtpDocument::RedoAdd(std::unique_ptr<TdtpCommand> command) {
  if (!GetIsRedoEnabled() || !command) return;
  if (FUndoNestCount > 0) {
    if (FUndoNestAdditions) command->SetIncludePrev(true);
    FUndoNestAdditions = true;
  }
  FRedos.push_back(std::move(command));
}

namespace {

// Takes the commands of the last step out of list one by one and performs each; a command is
// gone from its list before it runs, so the commands it records land in the other list safely.
void replayStep(TdtpDocument& doc, std::vector<std::unique_ptr<TdtpCommand>>& list) {
  while (!list.empty()) {
    std::unique_ptr<TdtpCommand> command = std::move(list.back());
    list.pop_back();
    // The result is ignored, so a command that finds no target does not stop the rest of its step.
    doc.PerformCommand(command.get());
    if (!command->GetIncludePrev()) break;
  }
}

// A step may change the page's extent as well as its shapes (a background, a group's curbs): the
// page is painted again where it lay before the step and where it lies after it.
class TStepRepaint {
 public:
  explicit TStepRepaint(TdtpDocument& doc) : FDoc(doc), FBefore(extent()) {}
  ~TStepRepaint() {
    FDoc.InvalidateScreenRect(FBefore);
    FDoc.InvalidateScreenRect(extent());
  }
  TStepRepaint(const TStepRepaint&) = delete;
  TStepRepaint& operator=(const TStepRepaint&) = delete;

 private:
  // The current page's curbed box on the screen, a pixel more all round for its smoothed edge.
  TRect extent() const {
    const TdtpPage* page = FDoc.GetCurrentPage();
    if (!page) return {};
    const TFloatRect r = page->ParentRect(true);
    TRect s = FDoc.DocRectToScreen({r.Left, r.Top}, {r.Right - r.Left, r.Bottom - r.Top});
    return {std::min(s.Left, s.Right) - 1, std::min(s.Top, s.Bottom) - 1, std::max(s.Left, s.Right) + 1,
            std::max(s.Top, s.Bottom) + 1};
  }
  // Must stay declared before FBefore, whose initialiser calls extent() and reads FDoc.
  TdtpDocument& FDoc;
  TRect FBefore;
};

}  // namespace

void TdtpDocument::Undo() {
  CheckNotWorking();
  if (!GetUndoEnabled()) return;
  // Comes after the enabled check, which would otherwise always fail. With undo off and redo on,
  // the commands recorded by the replay go to FRedos.
  TDisableUndoGuard noUndo(*this);
  struct RedoOn {
    bool& flag;
    explicit RedoOn(bool& f) : flag(f) { flag = true; }
    ~RedoOn() { flag = false; }
  } redoOn(FRedoEnabled);
  // Declared before the step guard, hence destroyed after it: the second extent is measured once
  // the step is closed, even when a command throws.
  TStepRepaint repaint(*this);
  TUndoGuard step(*this);
  FIsUndoing = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{FIsUndoing};
  replayStep(*this, FUndos);
  // replayStep removes commands without adjusting the total, so it is summed afresh.
  FUndoSize = 0;
  for (const auto& c : FUndos) FUndoSize += c->GetSize();
}

void TdtpDocument::Redo() {
  CheckNotWorking();
  if (!GetUndoEnabled()) return;
  // Undo recording stays on here, so the replay refills FUndos through UndoAdd, which keeps
  // FUndoSize current itself.
  struct Redoing {
    bool& flag;
    explicit Redoing(bool& f) : flag(f) { flag = true; }
    ~Redoing() { flag = false; }
  } redoing(FIsRedoing);
  TStepRepaint repaint(*this);
  TUndoGuard step(*this);
  replayStep(*this, FRedos);
}

bool TdtpDocument::ArchiveStreamInUse(const std::string& name, TdtpShape* leaving) {
  auto occurrences = [&name](TdtpShape* shape) {
    std::vector<std::string> names;
    shape->AddArchiveResourceNames(names);
    return std::count_if(names.begin(), names.end(),
                         [&name](const std::string& n) { return rtl::SameText(n, name); });
  };
  // A shape that could not be read is written back as stored, so the streams its text names stay.
  const std::function<bool(TdtpShape*)> namedUnread = [&](TdtpShape* shape) {
    for (const TdtpUnreadShape& unread : shape->GetUnreadShapes())
      if (std::search(unread.Element.begin(), unread.Element.end(), name.begin(), name.end()) != unread.Element.end())
        return true;
    for (int32_t i = 0; i < shape->GetShapeCount(); ++i)
      if (namedUnread(shape->GetShapes(i))) return true;
    return false;
  };
  // The leaving shape's own mentions are set against the total of the loaded pages, so it must
  // still be on its page: 3 in all against 2 of its own means another user remains. With no
  // leaving shape, one mention is enough.
  const auto own = leaving ? occurrences(leaving) : 0;
  std::ptrdiff_t all = 0;
  for (size_t i = 0; i < FPages.size(); ++i) {
    TdtpPage* page = FPages[i].get();
    if (page->GetIsLoaded()) {
      if (namedUnread(page)) return true;
      all += occurrences(page);
      continue;
    }
    // Stream numbers start at one: page index 0 is Page0001.xml.
    const std::string stream = rtl::Format("Page%.4d.xml", static_cast<int32_t>(i + 1));
    if (!FArchive->StreamExists(stream)) continue;
    rtl::TMemoryStream text;
    FArchive->StreamRead(stream, text);
    const auto& bytes = text.Bytes();
    // An unloaded page is searched as raw bytes without building its shapes. A longer name
    // containing this one also matches, which errs towards keeping the stream.
    if (std::search(bytes.begin(), bytes.end(), name.begin(), name.end()) != bytes.end()) return true;
  }
  return all > own;
}

bool TdtpDocument::PerformCommand(TdtpCommand* command) {
  if (!command || command->GetRef() == 0) return false;
  // The shapes of the current page are asked first, then every page in order, the current one
  // included. The first to accept ends the search.
  if (TdtpPage* page = GetCurrentPage())
    for (int32_t i = 0; i < page->GetShapeCount(); ++i)
      if (page->GetShapes(i)->PerformCommand(command)) return true;
  for (size_t i = 0; i < FPages.size(); ++i)
    if (FPages[i]->PerformCommand(command)) return true;
  MessageDlg("Unable to execute Undo", vcl::TMsgDlgType::mtError, vcl::mbOK);
  return false;
}

}  // namespace vistrel
