// The document control's selection, its shape-list operations on the current page, the clipboard
// and the arrangement of the selection.
#include "docengine/document/dtpDocument.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "docengine/model/dtpEffectShape.h"
#include "docengine/model/dtpGroupShape.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

namespace {

const char* const cDamagedShapeData = "Damaged shape data";

// One shape of a pasted "Selection", taken apart and checked before anything is added.
struct TIncomingShape {
  std::string ClassName;
  TdtpBinaryString Parts;
  std::unique_ptr<xml::TNativeXml> Xml;
};

// The binary string read strictly, with an element that must parse as a shape.
// EdtpError "Damaged shape data" otherwise.
TIncomingShape parseBinaryString(const std::string& bytes) {
  TIncomingShape in;
  in.Parts = ParseBinaryString(bytes);
  if (in.Parts.Xml.empty()) throw EdtpError(cDamagedShapeData);
  in.Xml = std::make_unique<xml::TNativeXml>();
  try {
    in.Xml->LoadFromString(in.Parts.Xml);
  } catch (const EVistrelError&) {
    throw EdtpError(cDamagedShapeData);
  }
  if (in.Xml->GetRoot()->GetName() != "shape") throw EdtpError(cDamagedShapeData);
  return in;
}

// The binary string again, from checked parts and the element as it now stands.
std::string makeBinaryString(const TIncomingShape& in) {
  TdtpBinaryString parts;
  parts.Streams = in.Parts.Streams;
  parts.Xml = in.Xml->SaveToString();
  return MakeBinaryString(parts);
}

// Names the archive keeps for the document itself.
bool isReservedStreamName(const std::string& name) {
  const std::string lower = rtl::LowerCase(name);
  auto between = [&lower](const std::string& prefix, const std::string& suffix) {
    return lower.size() >= prefix.size() + suffix.size() && lower.compare(0, prefix.size(), prefix) == 0 &&
           lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return lower == "index.xml" || lower == "fonts.dat" || between("page", ".xml") || between("thumb", ".bmp");
}

// Every element text that names a renamed stream (ASCII case ignored; keys in lower case) names its
// new name instead, in one walk over the element.
void renameStreamReferences(xml::TXmlNode& node, const std::map<std::string, std::string>& renamed) {
  if (renamed.empty()) return;
  std::vector<xml::TXmlNode*> pending{&node};
  while (!pending.empty()) {
    xml::TXmlNode* n = pending.back();
    pending.pop_back();
    if (!n->GetValue().empty()) {
      if (const auto found = renamed.find(rtl::LowerCase(n->GetValue())); found != renamed.end())
        n->SetValue(found->second);
    }
    for (int32_t i = 0; i < n->NodeCount(); ++i) pending.push_back(n->Nodes(i));
  }
}

}  // namespace

TdtpShape* TdtpDocument::GetSelection(int32_t index) const {
  const TdtpPage* page = GetCurrentPage();
  if (!page) return nullptr;
  int32_t seen = 0;
  for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
    TdtpShape* shape = page->GetShapes(i);
    if (!shape->GetSelected()) continue;
    if (seen >= index) return shape;
    ++seen;
  }
  return nullptr;
}

void TdtpDocument::AddToSelection(TdtpShape* shape) {
  if (!shape) return;
  shape->SetSelected(!shape->GetSelected());
  if (shape->GetSelected()) SetFocusedShape(shape);
}

void TdtpDocument::DeleteSelectedShapes() {
  CheckNotWorking();
  TUpdateGuard update(*this);
  for (int32_t i = GetShapeCount() - 1; i >= 0; --i) {
    TdtpShape* shape = GetShapes(i);
    if (shape && shape->GetSelected() && shape->GetAllowDelete()) ShapeDelete(i);
  }
}

int32_t TdtpDocument::ShapeAdd(std::unique_ptr<TdtpShape> shape) {
  TdtpPage* page = GetCurrentPage();
  const int32_t index = page ? page->ShapeAdd(std::move(shape)) : -1;
  DoShapeListChanged();
  return index;
}

void TdtpDocument::ShapeInsert(int32_t index, std::unique_ptr<TdtpShape> shape) {
  if (TdtpPage* page = GetCurrentPage()) page->ShapeInsert(index, std::move(shape));
  DoShapeListChanged();
}

void TdtpDocument::ShapeDelete(int32_t index) {
  if (TdtpPage* page = GetCurrentPage()) {
    if (TdtpShape* shape = page->GetShapes(index)) {
      if (FFocusedShape == shape) SetFocusedShape(nullptr);
      if (FDraggedShape == shape) FDraggedShape = nullptr;
    }
    page->ShapeDelete(index);
  }
  DoShapeListChanged();
}

std::unique_ptr<TdtpShape> TdtpDocument::ShapeExtract(TdtpShape* shape) {
  TdtpPage* page = GetCurrentPage();
  std::unique_ptr<TdtpShape> taken = page ? page->ShapeExtract(shape) : nullptr;
  // It lives on outside the document; the control must not act on it any more.
  if (taken) forgetShape(taken.get());
  DoShapeListChanged();
  return taken;
}

int32_t TdtpDocument::ShapeRemove(TdtpShape* shape) {
  TdtpPage* page = GetCurrentPage();
  const int32_t index = page ? page->ShapeIndexOf(shape) : -1;
  if (page && shape && index >= 0) {
    ShapeDelete(index);
    return index;
  }
  DoShapeListChanged();
  return -1;
}

void TdtpDocument::ShapeExchange(int32_t i, int32_t j) {
  if (TdtpPage* page = GetCurrentPage()) page->ShapeExchange(i, j);
  DoShapeListChanged();
}

void TdtpDocument::forgetShape(TdtpShape* shape) {
  if (IsSameOrInside(FFocusedShape, shape)) SetFocusedShape(nullptr);
  if (IsSameOrInside(FEditedShape, shape)) FEditedShape = nullptr;
  if (IsSameOrInside(FDraggedShape, shape)) FDraggedShape = nullptr;
  if (IsSameOrInside(FHintShape, shape)) FHintShape = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Clipboard

void TdtpDocument::Copy() {
  CheckNotWorking();
  if (!HasSelection()) return;
  TUndoGuard step(*this);
  const std::string text = SelectionToXmlString();
  if (FUseClipboard)
    vcl::Clipboard().SetAsText(text);
  else
    FInternalClipboard = text;
  FClipboardPage = GetCurrentPage();
}

void TdtpDocument::Cut() {
  CheckNotWorking();
  TUndoGuard step(*this);
  Copy();
  DeleteSelectedShapes();
  FClipboardPage = nullptr;
}

void TdtpDocument::Paste() {
  CheckNotWorking();
  TUndoGuard step(*this);
  const std::string text = FUseClipboard ? vcl::Clipboard().GetAsText() : FInternalClipboard;
  if (SelectionFromXmlString(text) == 0) return;
  TdtpPage* page = GetCurrentPage();
  if (page == FClipboardPage) {
    for (int32_t i = 0; TdtpShape* shape = GetSelection(i); ++i) {
      const TFloatPoint offset = shape->GetPasteOffset();
      shape->SetLeft(shape->GetLeft() + offset.X);
      shape->SetTop(shape->GetTop() + offset.Y);
    }
  }
  // The clipboard now holds the pasted copies, so the next paste lands one offset further.
  FClipboardPage = page;
  Copy();
}

bool TdtpDocument::HasClipboardData() {
  if (!FUseClipboard) return !FInternalClipboard.empty();
  vcl::TClipboard& clipboard = vcl::Clipboard();
  if (!clipboard.HasText()) return false;
  return clipboard.GetAsText().compare(0, 5, "<?xml") == 0;
}

std::string TdtpDocument::SelectionToXmlString() {
  if (!HasSelection()) return std::string();
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("Selection");
  // Before the values are written: the Base64 takes the readable layout's line breaks.
  doc->SetXmlFormat(xml::xfReadable);
  for (int32_t i = 0; TdtpShape* shape = GetSelection(i); ++i) {
    xml::TXmlNode* node = doc->GetRoot()->NodeNew("shape");
    node->WriteString("ClassName", shape->ClassName());
    const std::string binary = shape->GetAsBinaryString();
    node->BufferWrite(binary.data(), binary.size());
  }
  return doc->SaveToString();
}

int32_t TdtpDocument::SelectionFromXmlString(const std::string& text) {
  xml::TNativeXml doc;
  try {
    doc.LoadFromString(text);
  } catch (const EVistrelError&) {
    return 0;
  }
  const xml::TXmlNode* root = doc.GetRoot();
  if (root->GetName() != "Selection" || !root->HasChildNodes()) return 0;

  // Everything is taken apart and checked before the first shape is added.
  std::vector<TIncomingShape> incoming;
  for (int32_t i = 0; i < root->NodeCount(); ++i) {
    const xml::TXmlNode* node = root->Nodes(i);
    if (node->GetName() != "shape") continue;
    std::string bytes;
    try {
      bytes = node->GetBinaryString();
    } catch (const EVistrelError&) {
      throw EdtpError(cDamagedShapeData);
    }
    TIncomingShape in = parseBinaryString(bytes);
    in.ClassName = node->ReadString("ClassName");
    incoming.push_back(std::move(in));
  }
  TdtpPage* page = GetCurrentPage();
  if (incoming.empty() || !page) return 0;

  // The cache thread stays out while names are chosen and streams written.
  TResourceLockGuard resources;
  // Incoming streams never replace one of the document's: the same bytes share the stream, a
  // name that is taken or reserved gets a fresh one.
  TsdStorage& archive = GetArchive();
  std::set<std::string> created;  // lower case: archive names ignore letter case
  for (TIncomingShape& in : incoming) {
    std::map<std::string, std::string> renamed;  // within this shape, lower-case old name -> new
    for (auto& [name, data] : in.Parts.Streams) {
      if (name.empty()) continue;
      const std::string key = rtl::LowerCase(name);
      if (const auto done = renamed.find(key); done != renamed.end()) {
        name = done->second;
        data.clear();
        continue;
      }
      // A stream the copy did not carry must not bind the shape to one of this document's.
      if (data.empty() && !isReservedStreamName(name) && !archive.StreamExists(name)) continue;
      if (!data.empty() && !isReservedStreamName(name)) {
        if (!archive.StreamExists(name) && !created.count(key)) {
          created.insert(key);
          continue;
        }
        if (archive.StreamExists(name)) {
          rtl::TMemoryStream existing;
          archive.StreamRead(name, existing);
          if (existing.GetSize() == static_cast<int64_t>(data.size()) &&
              std::equal(data.begin(), data.end(), existing.Bytes().begin())) {
            data.clear();
            continue;
          }
        }
      }
      std::string fresh;
      do {
        fresh = archive.GetUniqueStreamName(rtl::ExtractFileExt(name));
      } while (created.count(rtl::LowerCase(fresh)));
      created.insert(rtl::LowerCase(fresh));
      renamed[key] = fresh;
      name = fresh;
    }
    renameStreamReferences(*in.Xml->GetRoot(), renamed);
  }

  std::vector<TdtpShape*> wasSelected;
  for (int32_t i = 0; TdtpShape* shape = GetSelection(i); ++i) wasSelected.push_back(shape);
  ClearSelection();
  std::vector<TdtpShape*> added;
  try {
    // Every incoming body in one go, with one index update however many pictures a shape carries;
    // the shapes then find them in the archive.
    {
      std::vector<rtl::TBorrowedMemoryStream> bodies;
      std::vector<std::pair<std::string, rtl::TStream*>> batch;
      size_t total = 0;
      for (const TIncomingShape& in : incoming)
        for (const auto& [name, data] : in.Parts.Streams) total += !name.empty() && !data.empty();
      bodies.reserve(total);
      batch.reserve(total);
      for (const TIncomingShape& in : incoming) {
        for (const auto& [name, data] : in.Parts.Streams) {
          if (name.empty() || data.empty()) continue;
          bodies.emplace_back(data.data(), static_cast<int64_t>(data.size()));
          batch.emplace_back(name, &bodies.back());
        }
      }
      archive.StreamWriteBatch(batch);
    }
    for (TIncomingShape& in : incoming)
      for (auto& stream : in.Parts.Streams) stream.second.clear();
    for (const TIncomingShape& in : incoming) {
      std::unique_ptr<TdtpShape> made = ShapeClassByName(in.ClassName)->Create();
      TdtpShape* shape = made.get();
      if (ShapeAdd(std::move(made)) < 0) break;
      added.push_back(shape);
      shape->SetAsBinaryString(makeBinaryString(in));
      shape->Pasted();
      shape->Regenerate();
      shape->SetSelected(true);
    }
    // Each shape was read against its own bound; the page must stay one its reader takes.
    if (const std::string fault = TdtpEffectShape::StoredPageEffectsFault(*page); !fault.empty())
      throw EdtpError("The shapes cannot be pasted: " + fault);
  } catch (...) {
    // Nothing of a failed paste stays: its shapes go, and the streams it made with them.
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
      const int32_t index = page->ShapeIndexOf(*it);
      try {
        if (index >= 0) ShapeDelete(index);
      } catch (...) {
        // The first failure is the one to report.
      }
    }
    for (const std::string& name : created)
      if (archive.StreamExists(name) && !ArchiveStreamInUse(name, nullptr)) archive.StreamDelete(name);
    for (TdtpShape* shape : wasSelected) shape->SetSelected(true);
    throw;
  }
  return static_cast<int32_t>(incoming.size());
}

// ---------------------------------------------------------------------------------------------
// Alignment

namespace {

struct TSelectionExtent {
  float Left, Top, Right, Bottom;
};

// The outer edges of the selection, starting from the page's far edges and from 0.
TSelectionExtent selectionExtent(const TdtpDocument& doc) {
  TSelectionExtent e{doc.GetPageWidth(), doc.GetPageHeight(), 0, 0};
  for (int32_t i = 0; TdtpShape* shape = doc.GetSelection(i); ++i) {
    const TFloatRect r = shape->ParentRect(false);
    e.Left = std::min(e.Left, r.Left);
    e.Top = std::min(e.Top, r.Top);
    e.Right = std::max(e.Right, r.Right);
    e.Bottom = std::max(e.Bottom, r.Bottom);
  }
  return e;
}

}  // namespace

void TdtpDocument::AlignLeft() {
  CheckNotWorking();
  TUndoGuard step(*this);
  const TSelectionExtent e = selectionExtent(*this);
  for (int32_t i = 0; TdtpShape* shape = GetSelection(i); ++i) shape->SetLeft(e.Left);
}

void TdtpDocument::AlignCenter() {
  CheckNotWorking();
  TUndoGuard step(*this);
  const TSelectionExtent e = selectionExtent(*this);
  for (int32_t i = 0; TdtpShape* shape = GetSelection(i); ++i)
    shape->SetLeft((e.Left + e.Right) / 2 - (shape->GetRight() - shape->GetLeft()) / 2);
}

void TdtpDocument::AlignRight() {
  CheckNotWorking();
  TUndoGuard step(*this);
  const TSelectionExtent e = selectionExtent(*this);
  for (int32_t i = 0; TdtpShape* shape = GetSelection(i); ++i) shape->SetRight(e.Right);
}

void TdtpDocument::AlignTop() {
  CheckNotWorking();
  TUndoGuard step(*this);
  const TSelectionExtent e = selectionExtent(*this);
  for (int32_t i = 0; TdtpShape* shape = GetSelection(i); ++i) shape->SetTop(e.Top);
}

void TdtpDocument::AlignMiddle() {
  CheckNotWorking();
  TUndoGuard step(*this);
  const TSelectionExtent e = selectionExtent(*this);
  for (int32_t i = 0; TdtpShape* shape = GetSelection(i); ++i)
    shape->SetTop((e.Top + e.Bottom) / 2 - (shape->GetBottom() - shape->GetTop()) / 2);
}

void TdtpDocument::AlignBottom() {
  CheckNotWorking();
  TUndoGuard step(*this);
  const TSelectionExtent e = selectionExtent(*this);
  for (int32_t i = 0; TdtpShape* shape = GetSelection(i); ++i) shape->SetBottom(e.Bottom);
}

void TdtpDocument::AlignVerticalPageCenter() {
  CheckNotWorking();
  TUndoGuard step(*this);
  TUpdateGuard update(*this);
  const TSelectionExtent e = selectionExtent(*this);
  const float shift = (GetPageHeight() - (e.Bottom - e.Top)) / 2 - e.Top;
  for (int32_t i = 0; TdtpShape* shape = GetSelection(i); ++i) {
    const TFloatRect r = shape->ParentRect(false);
    shape->SetDocCenter((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2 + shift);
  }
}

void TdtpDocument::AlignHorizontalPageCenter() {
  CheckNotWorking();
  TUndoGuard step(*this);
  TUpdateGuard update(*this);
  const float centerX = GetPageWidth() / 2;
  for (int32_t i = 0; TdtpShape* shape = GetSelection(i); ++i) {
    const TFloatRect r = shape->ParentRect(false);
    shape->SetDocCenter(centerX, (r.Top + r.Bottom) / 2);
  }
}

// ---------------------------------------------------------------------------------------------
// Stacking order. Undo records name shapes by their index, so every exchange is recorded: one
// undo step puts the previous order back exactly, and later records still find their shapes.

void TdtpDocument::recordedExchange(int32_t i, int32_t j) {
  TdtpPage* page = GetCurrentPage();
  if (!page || !page->GetShapes(i) || !page->GetShapes(j)) return;
  page->AddUndoString(cmdShapeExchange, "", rtl::IntToStr(i) + "," + rtl::IntToStr(j));
  ShapeExchange(i, j);
}

namespace {

bool selectedAt(const TdtpDocument& doc, int32_t index) {
  const TdtpShape* shape = doc.GetShapes(index);
  return shape && shape->GetSelected();
}

}  // namespace

void TdtpDocument::MoveBack() {
  CheckNotWorking();
  TUndoGuard step(*this);
  for (int32_t i = 1; i < GetShapeCount(); ++i)
    if (!selectedAt(*this, i - 1) && selectedAt(*this, i)) recordedExchange(i - 1, i);
}

void TdtpDocument::MoveFront() {
  CheckNotWorking();
  TUndoGuard step(*this);
  for (int32_t i = GetShapeCount() - 2; i >= 0; --i)
    if (!selectedAt(*this, i + 1) && selectedAt(*this, i)) recordedExchange(i, i + 1);
}

void TdtpDocument::MoveToBackground() {
  CheckNotWorking();
  TUndoGuard step(*this);
  // Each selected shape sinks to the next place at the bottom; the others keep their order.
  int32_t k = 0;
  for (int32_t i = 0; i < GetShapeCount(); ++i) {
    if (!selectedAt(*this, i)) continue;
    for (int32_t j = i; j > k; --j) recordedExchange(j - 1, j);
    ++k;
  }
}

void TdtpDocument::MoveToForeground() {
  CheckNotWorking();
  TUndoGuard step(*this);
  int32_t k = GetShapeCount() - 1;
  for (int32_t i = GetShapeCount() - 1; i >= 0; --i) {
    if (!selectedAt(*this, i)) continue;
    for (int32_t j = i; j < k; ++j) recordedExchange(j, j + 1);
    --k;
  }
}

// ---------------------------------------------------------------------------------------------
// Grouping

void TdtpDocument::Group() {
  CheckNotWorking();
  TdtpShape* first = GetSelection(0);
  if (!first) return;
  TdtpShape* group = nullptr;
  {
    TUndoGuard step(*this);
    auto made = std::make_unique<TdtpGroupShape>();
    TdtpGroupShape* g = made.get();
    ShapeInsert(first->GetIndex(), std::move(made));
    g->Group();
    group = g;
  }
  SetFocusedShape(group);
}

void TdtpDocument::Ungroup() {
  CheckNotWorking();
  TUndoGuard step(*this);
  for (int32_t i = GetShapeCount() - 1; i >= 0; --i) {
    TdtpShape* shape = GetShapes(i);
    if (!shape || !shape->GetSelected() || !shape->InheritsFrom("TdtpGroupShape")) continue;
    static_cast<TdtpGroupShape*>(shape)->Ungroup();
    ShapeDelete(shape->GetIndex());
  }
}

}  // namespace vistrel
