#include "docengine/model/dtpShape.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <numbers>

#include "docengine/document/dtpDocument.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/raster/dtpSampler.h"
#include "docengine/raster/dtpStretch.h"
#include "docengine/raster/dtpUtil.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "platform/vcl/Canvas.h"

namespace vistrel {
namespace {

std::vector<TShapeClassHolder>& registry() {
  static std::vector<TShapeClassHolder> holders;
  return holders;
}

TdtpShapeClass& placeholderClass() {
  static TdtpShapeClass cls = nullptr;
  return cls;
}

// The base class is in the registry from the start, so a look-up never misses it.
const bool baseRegistered = (RegisterShapeClass(TdtpShape::StaticClass()), true);

constexpr double cDegToRad = std::numbers::pi / 180.0;

bool isResizeCode(THitTestInfo h) { return h >= htLT && h <= htTop; }

}  // namespace

bool TdtpShapeClassInfo::InheritsFrom(const TdtpShapeClassInfo* other) const {
  for (const TdtpShapeClassInfo* c = this; c; c = c->Parent)
    if (c == other) return true;
  return false;
}

void RegisterShapeClass(TdtpShapeClass shapeClass) {
  if (!shapeClass) return;
  auto& holders = registry();
  for (const auto& h : holders)
    if (h.FClass == shapeClass) return;
  holders.push_back(TShapeClassHolder{shapeClass, shapeClass->ClassName});
}

TdtpShapeClass ShapeClassByName(std::string_view name) {
  (void)baseRegistered;
  for (const auto& h : registry())
    if (h.FClassName == name) return h.FClass;
  return TdtpShape::StaticClass();
}

void SetPlaceholderClass(TdtpShapeClass shapeClass) { placeholderClass() = shapeClass; }
TdtpShapeClass GetPlaceholderClass() { return placeholderClass(); }

// ---------------------------------------------------------------------------------------------

TdtpShapeClass TdtpShape::StaticClass() {
  static const TdtpShapeClassInfo info{
      "TdtpShape", nullptr, []() -> std::unique_ptr<TdtpShape> { return std::make_unique<TdtpShape>(); }};
  return &info;
}

TdtpShapeClass TdtpShape::ClassType() const { return StaticClass(); }

TdtpShape::TdtpShape() = default;

TdtpShape::~TdtpShape() {
  // Children go first, each before its own children's owner would be gone.
  FShapes.clear();
}

bool TdtpShape::InheritsFrom(std::string_view className) const {
  for (TdtpShapeClass c = ClassType(); c; c = c->Parent)
    if (className == c->ClassName) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Children

TdtpShape* TdtpShape::GetShapes(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(FShapes.size())) return nullptr;
  return FShapes[static_cast<size_t>(index)].get();
}

int32_t TdtpShape::ShapeAdd(std::unique_ptr<TdtpShape> shape) {
  if (!shape) return -1;
  const auto index = static_cast<int32_t>(FShapes.size());
  AddUndoInteger(cmdShapeDelete, "", index);
  TdtpShape* child = shape.get();
  FShapes.push_back(std::move(shape));
  child->SetDocument(FDocument);
  child->SetParent(this);
  Invalidate();
  Changed();
  return index;
}

void TdtpShape::ShapeInsert(int32_t index, std::unique_ptr<TdtpShape> shape) {
  if (!shape) return;
  if (index < 0 || index > static_cast<int32_t>(FShapes.size()))
    throw rtl::EListError(rtl::Format("List index out of bounds (%d)", index));
  AddUndoInteger(cmdShapeDelete, "", index);
  TdtpShape* child = shape.get();
  FShapes.insert(FShapes.begin() + index, std::move(shape));
  child->SetParent(this);
  child->SetDocument(FDocument);
  Invalidate();
  Changed();
}

void TdtpShape::ShapeDelete(int32_t index) {
  TdtpShape* child = GetShapes(index);
  if (!child) return;
  AddUndoShape(cmdShapeInsert, child);
  Invalidate();
  if (FDocument) {
    TsdStorage& archive = FDocument->GetArchive();
    std::vector<std::string> names;
    child->AddArchiveResourceNames(names);
    for (const std::string& name : names)
      if (archive.StreamIsUnique(name) && !FDocument->ArchiveStreamInUse(name, child))
        archive.StreamDelete(name);
  }
  child->SetSelected(false);
  if (FDocument) FDocument->DoShapeDestroy(child);
  child->Deleting();
  child->SetParent(nullptr);
  child->SetDocument(nullptr);
  // The child may have moved while its hooks ran; delete the entry that holds it.
  const int32_t at = ShapeIndexOf(child);
  if (at >= 0) FShapes.erase(FShapes.begin() + at);
  Changed();
}

int32_t TdtpShape::ShapeRemove(TdtpShape* shape) {
  if (!shape) return -1;
  const int32_t index = ShapeIndexOf(shape);
  ShapeDelete(index);
  return index;
}

std::unique_ptr<TdtpShape> TdtpShape::ShapeExtract(TdtpShape* shape) {
  // A shape that is not ours is left entirely alone: no undo record, no detaching of a shape
  // that belongs to another parent.
  const int32_t index = ShapeIndexOf(shape);
  if (!shape || index < 0) return nullptr;
  AddUndoShape(cmdShapeInsert, shape);
  Invalidate();
  shape->SetSelected(false);
  shape->SetParent(nullptr);
  shape->SetDocument(nullptr);
  const int32_t at = ShapeIndexOf(shape);
  std::unique_ptr<TdtpShape> taken;
  if (at >= 0) {
    taken = std::move(FShapes[static_cast<size_t>(at)]);
    FShapes.erase(FShapes.begin() + at);
  }
  Changed();
  return taken;
}

void TdtpShape::ShapeExchange(int32_t i, int32_t j) {
  if (i == j || !GetShapes(i) || !GetShapes(j)) return;
  std::swap(FShapes[static_cast<size_t>(i)], FShapes[static_cast<size_t>(j)]);
  FShapes[static_cast<size_t>(i)]->Invalidate();
  FShapes[static_cast<size_t>(j)]->Invalidate();
  Changed();
}

int32_t TdtpShape::ShapeIndexOf(const TdtpShape* shape) const {
  for (size_t i = 0; i < FShapes.size(); ++i)
    if (FShapes[i].get() == shape) return static_cast<int32_t>(i);
  return -1;
}

void TdtpShape::ShapeClear() {
  while (!FShapes.empty()) ShapeDelete(0);
}

void TdtpShape::Clear() {
  TUpdateGuard update(*this);
  for (int32_t i = GetShapeCount() - 1; i >= 0; --i) {
    TdtpShape* child = GetShapes(i);
    if (!child) continue;
    if (child->GetAutoCreated()) break;
    ShapeDelete(i);
  }
}

// ---------------------------------------------------------------------------------------------
// Update nesting and notification

void TdtpShape::EndUpdate() {
  --FUpdateCount;
  if (FUpdateCount == 0 && FMustCallChanged) Changed();
  if (FUpdateCount < 0) throw EdtpError("EndUpdate called more often than BeginUpdate");
}

void TdtpShape::Changed() {
  if (FDocument && FDocument->GetIsLoading()) return;
  SetModified(true);
  if (FUpdateCount > 0) {
    FMustCallChanged = true;
    return;
  }
  if (OnChange) OnChange(this);
  if (FDocument) FDocument->DoShapeChanged(this);
  FMustCallChanged = false;
}

void TdtpShape::BeginUndo() {
  if (FDocument) FDocument->BeginUndo();
}

void TdtpShape::EndUndo() {
  if (FDocument) FDocument->EndUndo();
}

bool TdtpShape::GetUndoEnabled() const { return FDocument && FDocument->GetUndoEnabled(); }

void TdtpShape::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TdtpShape::Edit() {
  DblClick();
  if (FDocument) FDocument->DoEditClose(false);
}

void TdtpShape::MouseDblClick(bool, bool, bool, bool, int32_t, int32_t) {}
void TdtpShape::MouseDown(bool, bool, bool, bool, int32_t, int32_t) {}
void TdtpShape::MouseMove(bool, bool, bool, bool, int32_t, int32_t) {}
void TdtpShape::MouseUp(bool, bool, bool, bool, int32_t, int32_t) {}

// ---------------------------------------------------------------------------------------------
// Filing

namespace {

constexpr const char* cAnchorNames[9] = {"default",  "PosXProp", "PosYProp",  "SizeXProp", "SizeYProp",
                                         "LeftLock", "TopLock",  "RightLock", "BottomLock"};

constexpr const char* cCalendarOptionNames[10] = {"Holidays", "Sundays",     "Saturdays", "Title",
                                                  "Year",     "WeekNumbers", "Trailing",  "DaysImie",
                                                  "LongName", "Vertical"};

// Loading and restoring record nothing, neither for undo nor for redo.
class TRecordingPause {
 public:
  explicit TRecordingPause(TdtpDocument* doc) : FDoc(doc) {
    if (FDoc) FDoc->SuspendRecording();
  }
  ~TRecordingPause() {
    if (FDoc) FDoc->ResumeRecording();
  }
  TRecordingPause(const TRecordingPause&) = delete;
  TRecordingPause& operator=(const TRecordingPause&) = delete;

 private:
  TdtpDocument* FDoc;
};

std::string undoFloatText(double value) { return rtl::Format("%.15g", value); }

}  // namespace

float TextToSingle(const std::string& text) {
  return static_cast<float>(rtl::TryStrToFloat(text).value_or(0.0));
}

bool TextToBool(const std::string& text) {
  if (text.empty()) return false;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return c == 'T' || c == 'Y';
}

bool TextIsTrue(const std::string& text) { return text == "True"; }

uint32_t TextToFontStyles(const std::string& text) {
  uint32_t styles = 0;
  if (text.find('B') != std::string::npos) styles |= 1;
  if (text.find('I') != std::string::npos) styles |= 2;
  if (text.find('U') != std::string::npos) styles |= 4;
  if (text.find('S') != std::string::npos) styles |= 8;
  return styles;
}

std::string BoolToText(bool value) { return value ? "True" : "False"; }

std::string FontStylesToText(uint32_t styles) {
  std::string text;
  if (styles & 1) text += 'B';
  if (styles & 2) text += 'I';
  if (styles & 4) text += 'U';
  if (styles & 8) text += 'S';
  return text;
}

std::string CalendarOptionsToText(uint32_t options) {
  std::string text;
  for (unsigned bit = 0; bit < 10; ++bit)
    if (options & (1u << bit)) text += cCalendarOptionNames[bit];
  return text;
}

void WriteSizedString(rtl::TStream& s, const std::string& value) {
  s.WriteInt32(static_cast<int32_t>(value.size()));
  if (!value.empty()) s.WriteBuffer(value.data(), static_cast<int64_t>(value.size()));
}

std::string ReadSizedString(rtl::TStream& s) {
  const int32_t length = s.ReadInt32();
  if (length < 1) return std::string();
  if (length > s.GetSize() - s.GetPosition()) throw EdtpError("Damaged shape data");
  std::string value(static_cast<size_t>(length), '\0');
  s.ReadBuffer(value.data(), length);
  return value;
}

void TdtpShape::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  node->WriteString("ClassName", ClassName());
  node->WriteColor("BHandleEdgeColor", FBHandleEdgeColor, 0xFFFFFF);
  node->WriteBool("AllowResize", FAllowResize, true);
  node->WriteBool("AllowMove", FAllowMove, true);
  node->WriteBool("AllowRotate", FAllowRotate, true);
  node->WriteBool("AllowSelect", FAllowSelect, true);
  node->WriteBool("AllowDelete", FAllowDelete, true);
  node->WriteBool("AllowEdit", FAllowEdit, true);
  xml::TXmlNode* anchors = node->NodeNew("Anchors");
  for (unsigned k = 0; k < 9; ++k)
    anchors->WriteBool(cAnchorNames[k], FAnchors.Contains(static_cast<TShapeAnchorKind>(k)));
  node->WriteFloat("AspectRatio", FAspectRatio);
  node->WriteFloat("CurbLeft", FCurbLeft);
  node->WriteFloat("CurbTop", FCurbTop);
  node->WriteFloat("CurbRight", FCurbRight);
  node->WriteFloat("CurbBottom", FCurbBottom);
  node->WriteFloat("StoredCurbLeft", FStoredCurbLeft);
  node->WriteFloat("StoredCurbTop", FStoredCurbTop);
  node->WriteFloat("StoredCurbRight", FStoredCurbRight);
  node->WriteFloat("StoredCurbBottom", FStoredCurbBottom);
  node->WriteFloat("ConstraintMinHeight", FConstraints.MinHeight);
  node->WriteFloat("ConstraintMinWidth", FConstraints.MinWidth);
  node->WriteFloat("ConstraintMaxHeight", FConstraints.MaxHeight);
  node->WriteFloat("ConstraintMaxWidth", FConstraints.MaxWidth);
  node->WriteFloat("DocAngle", FDocAngle);
  node->WriteFloat("DocLeft", FDocLeft);
  node->WriteFloat("DocTop", FDocTop);
  node->WriteFloat("DocHeight", FDocHeight);
  node->WriteFloat("DocWidth", FDocWidth);
  node->WriteBool("Flipped", FFlipped);
  node->WriteBool("Grouped", FGrouped);
  node->WriteBool("Mirrored", FMirrored);
  node->WriteString("Name", FName);
  node->WriteBool("PreserveAspect", FPreserveAspect);
  node->WriteInteger("Tag", FTag);
  node->WriteBool("Visible", FVisible, true);
  node->WriteHex("MasterAlpha", static_cast<int32_t>(FMasterAlpha), 2, 255);
  node->WriteFloat("CacheDPM", FCacheDpm);
  for (size_t i = 0; i < FShapes.size(); ++i) {
    xml::TXmlNode* child = node->NodeNew("Shape");
    child->WriteAttributeInteger("Index", static_cast<int32_t>(i + 1));
    FShapes[i]->SaveToXml(child);
  }
  if (FDocument) FDocument->DoShapeSaveAdditionalInfo(this, node);
}

void TdtpShape::LoadFromXml(xml::TXmlNode* node) {
  TRecordingPause pause(FDocument);
  Clear();
  if (!node) throw EdtpError("XML node is not assigned");
  auto f = [node](const char* name, float def) { return static_cast<float>(node->ReadFloat(name, def)); };
  FBHandleEdgeColor = node->ReadColor("BHandleEdgeColor", 0xFFFFFF);
  FAllowResize = node->ReadBool("AllowResize", true);
  FAllowMove = node->ReadBool("AllowMove", true);
  FAllowRotate = node->ReadBool("AllowRotate", true);
  FAllowSelect = node->ReadBool("AllowSelect", true);
  FAllowDelete = node->ReadBool("AllowDelete", true);
  FAllowEdit = node->ReadBool("AllowEdit", true);
  if (const xml::TXmlNode* anchors = node->NodeByName("Anchors")) {
    TShapeAnchors a;
    for (unsigned k = 0; k < 9; ++k)
      if (anchors->ReadBool(cAnchorNames[k], false)) a.Include(static_cast<TShapeAnchorKind>(k));
    FAnchors = a;
  }
  FAspectRatio = f("AspectRatio", 0);
  FCurbLeft = f("CurbLeft", 0);
  FCurbTop = f("CurbTop", 0);
  FCurbRight = f("CurbRight", 0);
  FCurbBottom = f("CurbBottom", 0);
  FStoredCurbLeft = f("StoredCurbLeft", 0);
  FStoredCurbTop = f("StoredCurbTop", 0);
  FStoredCurbRight = f("StoredCurbRight", 0);
  FStoredCurbBottom = f("StoredCurbBottom", 0);
  FConstraints.MinHeight = f("ConstraintMinHeight", 0);
  FConstraints.MinWidth = f("ConstraintMinWidth", 0);
  FConstraints.MaxHeight = f("ConstraintMaxHeight", 0);
  FConstraints.MaxWidth = f("ConstraintMaxWidth", 0);
  // Stored as read, not normalised.
  FDocAngle = f("DocAngle", 0);
  FDocAngleCos = static_cast<float>(std::cos(FDocAngle * cDegToRad));
  FDocAngleSin = static_cast<float>(std::sin(FDocAngle * cDegToRad));
  FDocLeft = f("DocLeft", 0);
  FDocTop = f("DocTop", 0);
  FDocHeight = f("DocHeight", 0);
  FDocWidth = f("DocWidth", 0);
  FFlipped = node->ReadBool("Flipped", false);
  FGrouped = node->ReadBool("Grouped", false);
  FMirrored = node->ReadBool("Mirrored", false);
  FName = node->ReadString("Name");
  FPreserveAspect = node->ReadBool("PreserveAspect", false);
  FTag = node->ReadInteger("Tag", 0);
  FVisible = node->ReadBool("Visible", true);
  FMasterAlpha = static_cast<uint32_t>(node->ReadInteger("MasterAlpha", 255));
  FCacheDpm = f("CacheDPM", 0);
  int32_t position = 0;
  for (int32_t n = 0; n < node->NodeCount(); ++n) {
    xml::TXmlNode* element = node->Nodes(n);
    if (element->GetName() != "Shape") continue;
    const int32_t i = position++;
    TdtpShape* child = GetShapes(i);
    if (!child) {
      std::unique_ptr<TdtpShape> made = ShapeClassByName(element->ReadString("ClassName"))->Create();
      child = made.get();
      ShapeAdd(std::move(made));
    }
    try {
      child->LoadFromXml(element);
      child->Loaded();
    } catch (const EVistrelError&) {
      ShapeDelete(GetShapeCount() - 1);
      --position;
    }
  }
  if (FDocument) FDocument->DoShapeLoadAdditionalInfo(this, node);
}

std::unique_ptr<TdtpShape> TdtpShape::CreateFromXml(TdtpShapeClass shapeClass, xml::TXmlNode* node) {
  std::unique_ptr<TdtpShape> shape = (shapeClass ? shapeClass : StaticClass())->Create();
  shape->LoadFromXml(node);
  return shape;
}

std::unique_ptr<TdtpShape> TdtpShape::CreateCopy() {
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("shape");
  {
    // The copy has no document, so its pictures travel inside the element.
    struct StorageBack {
      TdtpShape& shape;
      TdtpResourceStorage kept;
      ~StorageBack() { shape.SetStorage(kept); }
    } storageBack{*this, GetStorage()};
    SetStorage(rsEmbedded);
    SaveToXml(doc->GetRoot());
  }
  return CreateFromXml(ClassType(), doc->GetRoot());
}

void TdtpShape::Assign(TdtpShape* source) {
  if (!source || source == this) return;
  Clear();
  SetAsBinaryString(source->GetAsBinaryString());
  AssignEvents(source);
}

void TdtpShape::AssignEvents(TdtpShape* source) {
  if (!source) return;
  for (int32_t i = 0; i < GetShapeCount(); ++i) {
    TdtpShape* theirs = source->GetShapes(i);
    if (theirs && theirs->ClassType() == GetShapes(i)->ClassType()) GetShapes(i)->AssignEvents(theirs);
  }
  OnChange = source->OnChange;
  OnResize = source->OnResize;
  OnDblClick = source->OnDblClick;
}

TdtpBinaryString ParseBinaryString(const std::string& value) {
  const char* const damaged = "Damaged shape data";
  TdtpBinaryString parts;
  size_t at = 0;
  auto readInt = [&]() -> int32_t {
    if (value.size() - at < 4) throw EdtpError(damaged);
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(value[at + static_cast<size_t>(k)]);
    at += 4;
    return static_cast<int32_t>(v);
  };
  auto readSized = [&]() {
    const int32_t length = readInt();
    if (length < 0 || static_cast<size_t>(length) > value.size() - at) throw EdtpError(damaged);
    std::string text = value.substr(at, static_cast<size_t>(length));
    at += static_cast<size_t>(length);
    return text;
  };
  // Each entry takes at least its two lengths.
  const int32_t count = readInt();
  if (count < 0 || static_cast<uint64_t>(count) * 8 > value.size() - at) throw EdtpError(damaged);
  parts.Streams.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    std::string name = readSized();
    std::string data = readSized();
    parts.Streams.emplace_back(std::move(name), std::move(data));
  }
  parts.Xml = readSized();
  if (at != value.size()) throw EdtpError(damaged);
  return parts;
}

std::string MakeBinaryString(const TdtpBinaryString& parts) {
  rtl::TMemoryStream out;
  out.WriteInt32(static_cast<int32_t>(parts.Streams.size()));
  for (const auto& [name, data] : parts.Streams) {
    WriteSizedString(out, name);
    WriteSizedString(out, data);
  }
  WriteSizedString(out, parts.Xml);
  const auto& bytes = out.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

bool IsSameOrInside(const TdtpShape* candidate, const TdtpShape* shape) {
  for (const TdtpShape* s = candidate; s; s = s->GetParent())
    if (s == shape) return true;
  return false;
}

std::string TdtpShape::GetAsBinaryString() {
  // Held throughout, so the cache thread cannot store or drop a picture between the element and
  // the streams it names.
  TResourceLockGuard resources;
  // The element first: saving it stores pictures not yet in the archive and gives them their names.
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("shape");
  SaveToXml(doc->GetRoot());
  TdtpBinaryString parts;
  TsdStorage* archive = GetArchive();
  std::vector<std::string> names;
  if (archive) AddArchiveResourceNames(names);
  for (const std::string& name : names) {
    rtl::TMemoryStream body;
    if (archive->StreamExists(name)) archive->StreamRead(name, body);
    std::string data;
    if (body.GetSize() > 0)
      data.assign(reinterpret_cast<const char*>(body.Memory()), static_cast<size_t>(body.GetSize()));
    parts.Streams.emplace_back(name, std::move(data));
  }
  parts.Xml = doc->SaveToString();
  return MakeBinaryString(parts);
}

void TdtpShape::SetAsBinaryString(const std::string& value) {
  if (value.empty()) return;
  const TdtpBinaryString parts = ParseBinaryString(value);
  // The pictures read their streams back while the element loads.
  TResourceLockGuard resources;
  TsdStorage* archive = GetArchive();
  for (const auto& [name, data] : parts.Streams) {
    if (!data.empty() && archive && !name.empty()) {
      rtl::TBorrowedMemoryStream body(data.data(), static_cast<int64_t>(data.size()));
      archive->StreamWrite(name, body);
    }
  }
  xml::TNativeXml doc;
  doc.LoadFromString(parts.Xml);
  LoadFromXml(doc.GetRoot());
  Loaded();
}

void TdtpShape::AddArchiveResourceNames(std::vector<std::string>& names) {
  for (const auto& child : FShapes) child->AddArchiveResourceNames(names);
}

// ---------------------------------------------------------------------------------------------
// Undo recording and replay

void TdtpShape::AddUndoString(TdtpCommandType command, const std::string& prop, const std::string& value) {
  if (!FDocument) return;
  if (FDocument->GetUndoEnabled())
    FDocument->UndoAdd(std::make_unique<TdtpCommand>(command, FSessionRef, prop, value));
  else if (FDocument->GetIsRedoEnabled())
    FDocument->RedoAdd(std::make_unique<TdtpCommand>(command, FSessionRef, prop, value));
}

void TdtpShape::AddUndoFloat(TdtpCommandType command, const std::string& prop, double value) {
  AddUndoString(command, prop, undoFloatText(value));
}

void TdtpShape::AddUndoInteger(TdtpCommandType command, const std::string& prop, int32_t value) {
  AddUndoString(command, prop, rtl::IntToStr(value));
}

void TdtpShape::AddUndoBoolean(TdtpCommandType command, const std::string& prop, bool value) {
  AddUndoString(command, prop, BoolToText(value));
}

void TdtpShape::AddUndoFontStyle(TdtpCommandType command, const std::string& prop, uint32_t styles) {
  AddUndoString(command, prop, FontStylesToText(styles));
}

void TdtpShape::AddUndoCalendarOptions(TdtpCommandType command, const std::string& prop, uint32_t options) {
  AddUndoString(command, prop, CalendarOptionsToText(options));
}

void TdtpShape::AddUndoShape(TdtpCommandType command, TdtpShape* shape) {
  if (!shape || !FDocument || command != cmdShapeInsert) return;
  const bool toUndo = FDocument->GetUndoEnabled();
  if (!toUndo && !FDocument->GetIsRedoEnabled()) return;
  auto stream = std::make_unique<rtl::TMemoryStream>();
  stream->WriteInt32(shape->GetIndex());
  stream->WriteInt32(shape->GetSessionRef());
  const std::string binary = shape->GetAsBinaryString();
  WriteSizedString(*stream, xml::EncodeBase64(binary.data(), binary.size()));
  auto c =
      std::make_unique<TdtpCommand>(command, FSessionRef, "ClassName", shape->ClassName(), std::move(stream));
  if (toUndo)
    FDocument->UndoAdd(std::move(c));
  else
    FDocument->RedoAdd(std::move(c));
}

bool TdtpShape::PerformCommand(TdtpCommand* command) {
  if (!command) return false;
  if (command->GetRef() == FSessionRef) {
    switch (command->GetCommand()) {
      case cmdSetProp:
        SetPropertyByName(command->GetProp(), command->GetValue());
        break;
      case cmdShapeDelete:
        ShapeDelete(rtl::StrToIntDef(command->GetValue(), -1));
        break;
      case cmdShapeInsert: {
        rtl::TMemoryStream* s = command->GetStream();
        if (!s) break;
        s->SetPosition(0);
        if (s->GetSize() < 12) throw EdtpError("Damaged shape data");
        const int32_t index = s->ReadInt32();
        const int32_t ref = s->ReadInt32();
        const std::string text = ReadSizedString(*s);
        std::unique_ptr<TdtpShape> made = ShapeClassByName(command->GetValue())->Create();
        TdtpShape* shape = made.get();
        ShapeInsert(std::clamp(index, 0, GetShapeCount()), std::move(made));
        // The former identity comes back before the content loads, so nothing is ever recorded
        // against the passing one.
        shape->SetSessionRef(ref);
        const std::vector<uint8_t> bytes = xml::DecodeBase64(text);
        shape->SetAsBinaryString(std::string(bytes.begin(), bytes.end()));
        shape->SetSessionRef(ref);
        break;
      }
      case cmdShapeExchange: {
        // Its own reverse: the same exchange goes onto the other list.
        const std::string& v = command->GetValue();
        const size_t comma = v.find(',');
        if (comma == std::string::npos) break;
        const int32_t i = rtl::StrToIntDef(v.substr(0, comma), -1);
        const int32_t j = rtl::StrToIntDef(v.substr(comma + 1), -1);
        if (!GetShapes(i) || !GetShapes(j)) break;
        AddUndoString(cmdShapeExchange, "", v);
        ShapeExchange(i, j);
        break;
      }
      default:
        break;
    }
    return true;
  }
  for (size_t i = 0; i < FShapes.size(); ++i)
    if (FShapes[i]->PerformCommand(command)) return true;
  return false;
}

void TdtpShape::SetPropertyByName(const std::string& name, const std::string& value) {
  if (rtl::SameText(name, "DocLeft"))
    SetDocLeft(TextToSingle(value));
  else if (rtl::SameText(name, "DocTop"))
    SetDocTop(TextToSingle(value));
  else if (rtl::SameText(name, "DocWidth"))
    SetDocWidth(TextToSingle(value));
  else if (rtl::SameText(name, "DocHeight"))
    SetDocHeight(TextToSingle(value));
  else if (rtl::SameText(name, "DocAngle"))
    SetDocAngle(TextToSingle(value));
  else if (rtl::SameText(name, "MasterAlpha"))
    SetMasterAlpha(static_cast<uint32_t>(std::nearbyint(rtl::TryStrToFloat(value).value_or(255.0))));
}

void TdtpShape::DisableUndo() {
  if (FDocument) FDocument->DisableUndo();
}

void TdtpShape::EnableUndo() {
  if (FDocument) FDocument->EnableUndo();
}

void TdtpShape::NextUndoNoRepeatedPropertyChange() {
  if (FDocument) FDocument->NextUndoNoRepeatedPropertyChange();
}

bool TdtpShape::GetIsRedoEnabled() const { return FDocument && FDocument->GetIsRedoEnabled(); }

TsdStorage* TdtpShape::GetArchive() const { return FDocument ? &FDocument->GetArchive() : nullptr; }

// ---------------------------------------------------------------------------------------------
// State setters and properties

void TdtpShape::SetModified(bool value) {
  if (value != FModified) {
    FModified = value;
    if (!value)
      for (const auto& child : FShapes) child->SetModified(false);
  }
  if (value) {
    if (FParent) FParent->SetModified(true);
    if (FDocument) FDocument->SetModified(true);
  }
}

void TdtpShape::SetDocument(TdtpDocument* value) {
  if (value == FDocument) return;
  FDocument = value;
  // A shape that comes (back) into a document is a new identity there.
  if (value) FSessionRef = value->NextSessionRef();
  Invalidate();
  for (const auto& child : FShapes) child->SetDocument(value);
}

void TdtpShape::SetParent(TdtpShape* value) {
  if (value == FParent) return;
  FParent = value;
  Invalidate();
}

void TdtpShape::SetSelected(bool value) {
  if ((value && !FAllowSelect) || value == FSelected) return;
  FSelected = value;
  if (FDocument) FDocument->DoSelectionChanged();
  InvalidateSimple();
}

void TdtpShape::SetName(const std::string& value) {
  if (value == FName) return;
  FName = value;
  Changed();
}

int32_t TdtpShape::GetIndex() const { return FParent ? FParent->ShapeIndexOf(this) : -1; }

void TdtpShape::SetAllowSelect(bool v) {
  if (v == FAllowSelect) return;
  InvalidateSimple();
  FAllowSelect = v;
  InvalidateSimple();
}

void TdtpShape::SetAnchors(TShapeAnchors v) {
  if (v == FAnchors) return;
  FAnchors = v;
  Changed();
}

void TdtpShape::SetFlipped(bool v) {
  if (v == FFlipped) return;
  FFlipped = v;
  DocRotate(-FDocAngle);
  Regenerate();
  Changed();
}

void TdtpShape::SetMirrored(bool v) {
  if (v == FMirrored) return;
  FMirrored = v;
  DocRotate(-FDocAngle);
  Regenerate();
  Changed();
}

void TdtpShape::SetGrouped(bool v) {
  if (v == FGrouped) return;
  FGrouped = v;
  Refresh();
}

std::string TdtpShape::GetHint() const { return FHint.empty() ? GetName() : FHint; }

bool TdtpShape::GetShowHint() const {
  if (FParentShowHint && FDocument) return FDocument->GetShowHint();
  return FShowHint;
}

void TdtpShape::SetShowHint(bool v) {
  if (v == FShowHint) return;
  FShowHint = v;
  FParentShowHint = false;
}

void TdtpShape::SetTag(int32_t v) {
  if (v == FTag) return;
  FTag = v;
  Changed();
}

void TdtpShape::SetVisible(bool v) {
  if (v == FVisible) return;
  if (!v) SetSelected(false);
  FVisible = v;
  Invalidate();
  Changed();
}

void TdtpShape::SetPreview(bool v) {
  if (v == FPreview) return;
  FPreview = v;
  if (!v) RegenerateSimple();
}

void TdtpShape::SetMasterAlpha(uint32_t value) {
  if (value == FMasterAlpha) return;
  AddUndoFloat(cmdSetProp, "MasterAlpha", static_cast<double>(FMasterAlpha));
  FMasterAlpha = value;
  Invalidate();
  Changed();
}

void TdtpShape::SetBHandleEdgeColor(TColor value) {
  if (value != FBHandleEdgeColor) FBHandleEdgeColor = value;
}

bool TdtpShape::GetIsEditing() const {
  return FDocument && FDocument->GetState() == vsEdit && FDocument->GetEditedShape() == this;
}

float TdtpShape::GetScreenDpm() const { return FDocument ? FDocument->GetScreenDpm() : 11.811024f; }

// ---------------------------------------------------------------------------------------------
// Painting state

void TdtpShape::SetCacheDPM(float value) {
  if (value != FCacheDpm) FCacheDpm = value;
}

void TdtpShape::DropCacheDIB() {
  FCacheDIB.reset();
  FCacheDpm = 0;
}

void TdtpShape::CacheDrop() {
  DropCacheDIB();
  for (const auto& child : FShapes) child->CacheDrop();
}

bool TdtpShape::GetMustCache() const {
  return FMustCache || FDocAngle != 0 || FMasterAlpha != 255 || GetHasEffects();
}

void TdtpShape::InvalidateSimple() {
  if (FDocument) FDocument->InvalidateShape(this);
}

void TdtpShape::Invalidate() {
  InvalidateSimple();
  if (FParent) FParent->InvalidateCache();
}

void TdtpShape::InvalidateCache() {
  for (TdtpShape* s = this; s; s = s->FParent) {
    s->UpdateCurbs();
    s->FCacheDpm = 0;
  }
}

void TdtpShape::Refresh() {
  InvalidateCache();
  UpdateCurbs();
  Invalidate();
}

void TdtpShape::Regenerate() {
  InvalidateCache();
  for (const auto& child : FShapes) child->Regenerate();
  UpdateCurbs();
  Invalidate();
}

void TdtpShape::RegenerateSimple() {
  FCacheDpm = 0;
  if (FDocument) FDocument->InvalidateShape(this);
}

TPoint TdtpShape::ShapeToPoint(TFloatPoint p) const {
  const TFloatPoint f = FTransform.XFormP(p);
  return TPoint{static_cast<int32_t>(std::nearbyint(f.X)), static_cast<int32_t>(std::nearbyint(f.Y))};
}

// ---------------------------------------------------------------------------------------------
// Geometry

void TdtpShape::SetDocLeft(float value) {
  if (value != FDocLeft) SetDocBounds(value, FDocTop, FDocWidth, FDocHeight);
}

void TdtpShape::SetDocTop(float value) {
  if (value != FDocTop) SetDocBounds(FDocLeft, value, FDocWidth, FDocHeight);
}

void TdtpShape::SetDocWidth(float value) {
  if (value != FDocWidth) SetDocBounds(FDocLeft, FDocTop, value, FDocHeight);
}

void TdtpShape::SetDocHeight(float value) {
  if (value != FDocHeight) SetDocBounds(FDocLeft, FDocTop, FDocWidth, value);
}

void TdtpShape::SetDocBoundsAsTRect(float left, float top, float right, float bottom) {
  SetDocBounds(left, top, right - left + 1, bottom - top + 1);
}

void TdtpShape::SetDocBounds(float left, float top, float width, float height) {
  SetDocBoundsAndAngle(left, top, width, height, FDocAngle);
}

void TdtpShape::AnchorAxis(bool posProp, bool sizeProp, bool nearLock, bool farLock, float oldParent,
                           float newParent, float& pos, float& size) {
  const float x = pos, w = size;
  if (oldParent == 0) {
    pos = (posProp || nearLock) ? 0 : x;
    size = (sizeProp || farLock) ? newParent : w;
    return;
  }
  const float k = newParent / oldParent;
  if (posProp) {
    size = sizeProp ? w * k : w;
    pos = k * (x + w / 2) - size / 2;
    return;
  }
  // The far edge keeps its distance to the parent's far edge.
  const float e = newParent - (oldParent - x - w);
  if (nearLock && farLock) {
    pos = x;
    size = e - x;
  } else if (nearLock) {
    pos = x;
    size = sizeProp ? w * k : w;
  } else if (farLock) {
    size = sizeProp ? w * k : w;
    pos = e - size;
  } else {
    pos = x;
    size = w;
  }
}

void TdtpShape::ReplaceChild(TdtpShape& child, float newWidth, float newHeight) {
  const float angle = child.GetDocAngle();
  child.SetDocAngle(0);
  const TShapeAnchors a = child.GetAnchors();
  const bool def = a.Contains(saDefault);
  float left = child.GetDocLeft(), width = child.GetDocWidth();
  float top = child.GetDocTop(), height = child.GetDocHeight();
  if (def) {
    AnchorAxis(true, FAllowResize, false, false, FDocWidth, newWidth, left, width);
    AnchorAxis(true, FAllowResize, false, false, FDocHeight, newHeight, top, height);
  } else {
    AnchorAxis(a.Contains(saPosXProp), a.Contains(saSizeXProp), a.Contains(saLeftLock),
               a.Contains(saRightLock), FDocWidth, newWidth, left, width);
    AnchorAxis(a.Contains(saPosYProp), a.Contains(saSizeYProp), a.Contains(saTopLock),
               a.Contains(saBottomLock), FDocHeight, newHeight, top, height);
  }
  child.SetDocBounds(left, top, width, height);
  if ((a.Contains(saLeftLock) && a.Contains(saRightLock)) ||
      (a.Contains(saTopLock) && a.Contains(saBottomLock)))
    child.SetDocCenter(left + width * 0.5f, top + height * 0.5f);
  child.SetDocAngle(angle);
}

void TdtpShape::SetDocBoundsAndAngle(float left, float top, float width, float height, float angle) {
  if (left == FDocLeft && top == FDocTop && width == FDocWidth && height == FDocHeight && angle == FDocAngle)
    return;
  Invalidate();
  const bool sizeChanged = width != FDocWidth || height != FDocHeight;
  if (FGrouped && sizeChanged) {
    // A child that cannot follow ends the re-placing; the parent's own change still happens.
    try {
      for (size_t i = 0; i < FShapes.size(); ++i) ReplaceChild(*FShapes[i], width, height);
    } catch (const std::exception&) {
    }
  }
  {
    TUndoGuard undo(*this);
    if (left != FDocLeft || top != FDocTop) SetDocLeftTop(left, top);
    if (sizeChanged) SetDocWidthHeight(width, height);
    if (angle != FDocAngle) SetDocAngle(angle);
  }
  Invalidate();
  Changed();
  if (sizeChanged && OnResize) OnResize(this);
}

void TdtpShape::SetDocLeftTop(float left, float top) {
  TUndoGuard undo(*this);
  if (left != FDocLeft) AddUndoFloat(cmdSetProp, "DocLeft", FDocLeft);
  if (top != FDocTop) AddUndoFloat(cmdSetProp, "DocTop", FDocTop);
  FDocLeft = left;
  FDocTop = top;
}

void TdtpShape::SetDocWidthHeight(float width, float height) {
  {
    TUndoGuard undo(*this);
    if (width != FDocWidth) AddUndoFloat(cmdSetProp, "DocWidth", FDocWidth);
    if (height != FDocHeight) AddUndoFloat(cmdSetProp, "DocHeight", FDocHeight);
  }
  FDocWidth = width;
  FDocHeight = height;
  InvalidateCache();
}

void TdtpShape::StoreAngle(float value) {
  // Normalised in double: in single precision a tiny negative angle would come out as 360.
  const double d = value;
  float a = static_cast<float>(d - std::floor(d / 360.0) * 360.0);
  if (!(a < 360.0f)) a = 0.0f;
  if (a < 0.0f) a = 0.0f;
  FDocAngle = a;
  FDocAngleCos = static_cast<float>(std::cos(a * cDegToRad));
  FDocAngleSin = static_cast<float>(std::sin(a * cDegToRad));
}

void TdtpShape::SetDocAngle(float value) {
  if (value == FDocAngle) return;
  AddUndoFloat(cmdSetProp, "DocAngle", FDocAngle);
  Invalidate();
  StoreAngle(value);
  if (FParent) FParent->InvalidateCache();
  Invalidate();
  Changed();
}

void TdtpShape::DocRotate(float angle) {
  if (angle == FDocAngle) return;
  const double c = FDocAngleCos, s = FDocAngleSin;
  const double c2 = std::cos(angle * cDegToRad), s2 = std::sin(angle * cDegToRad);
  const double w = FDocWidth / 2.0, h = FDocHeight / 2.0;
  const double left = FDocLeft + (c * w + s * h) - (c2 * w + s2 * h);
  const double top = FDocTop + (-s * w + c * h) - (-s2 * w + c2 * h);
  SetDocBoundsAndAngle(static_cast<float>(left), static_cast<float>(top), FDocWidth, FDocHeight, angle);
}

void TdtpShape::Grow(float deltaX, float deltaY) {
  SetDocBounds(FDocLeft - deltaX, FDocTop - deltaY, FDocWidth + 2 * deltaX, FDocHeight + 2 * deltaY);
}

void TdtpShape::SetLeft(float v) { DocMove(FDocLeft + v - GetLeft(), FDocTop); }
void TdtpShape::SetTop(float v) { DocMove(FDocLeft, FDocTop + v - GetTop()); }
void TdtpShape::SetRight(float v) { DocMove(FDocLeft + v - GetRight(), FDocTop); }
void TdtpShape::SetBottom(float v) { DocMove(FDocLeft, FDocTop + v - GetBottom()); }

void TdtpShape::SetDocCenter(float centerX, float centerY) {
  const TFloatRect r = ParentRect(false);
  SetLeft(centerX - (r.Right - r.Left) / 2);
  SetTop(centerY - (r.Bottom - r.Top) / 2);
}

TFloatPoint TdtpShape::ShapeToParent(TFloatPoint p) const {
  const double c = FDocAngleCos, s = FDocAngleSin;
  return TFloatPoint{static_cast<float>(c * p.X + s * p.Y + FDocLeft),
                     static_cast<float>(-s * p.X + c * p.Y + FDocTop)};
}

TFloatPoint TdtpShape::ParentToShape(TFloatPoint p) const {
  const double c = FDocAngleCos, s = FDocAngleSin;
  const double dx = static_cast<double>(p.X) - FDocLeft, dy = static_cast<double>(p.Y) - FDocTop;
  return TFloatPoint{static_cast<float>(c * dx - s * dy), static_cast<float>(s * dx + c * dy)};
}

TFloatPoint TdtpShape::ShapeToDoc(TFloatPoint p) const {
  const TFloatPoint q = ShapeToParent(p);
  return FParent ? FParent->ShapeToDoc(q) : q;
}

TFloatPoint TdtpShape::DocToShape(TFloatPoint p) const {
  return ParentToShape(FParent ? FParent->DocToShape(p) : p);
}

TFloatPoint TdtpShape::ShapeToScreen(TFloatPoint p) const {
  const TFloatPoint d = ShapeToDoc(p);
  return FDocument ? FDocument->DocToScreen(d) : d;
}

TFloatPoint TdtpShape::ScreenToShape(TPoint p) const {
  const TFloatPoint s{static_cast<float>(p.X), static_cast<float>(p.Y)};
  return DocToShape(FDocument ? FDocument->ScreenToDoc(s) : s);
}

TFloatPoint TdtpShape::ScreenToShapeMove(TPoint move) const {
  const double dpm = GetScreenDpm();
  return DocToShapeMove(TFloatPoint{static_cast<float>(move.X / dpm), static_cast<float>(move.Y / dpm)});
}

TFloatPoint TdtpShape::DocToShapeMove(TFloatPoint move) const {
  const TFloatPoint d = FParent ? FParent->DocToShapeMove(move) : move;
  const double c = FDocAngleCos, s = FDocAngleSin;
  return TFloatPoint{static_cast<float>(c * d.X - s * d.Y), static_cast<float>(s * d.X + c * d.Y)};
}

TFloatRect TdtpShape::CurbedRect() const {
  return TFloatRect{-FCurbLeft, -FCurbTop, FDocWidth + FCurbRight, FDocHeight + FCurbBottom};
}

TFloatRect TdtpShape::ParentRect(bool includeCurbs) const {
  const TFloatRect b = includeCurbs ? CurbedRect() : TFloatRect{0, 0, FDocWidth, FDocHeight};
  const TFloatPoint corners[4] = {ShapeToParent({b.Left, b.Top}), ShapeToParent({b.Right, b.Top}),
                                  ShapeToParent({b.Right, b.Bottom}), ShapeToParent({b.Left, b.Bottom})};
  TFloatRect r{corners[0].X, corners[0].Y, corners[0].X, corners[0].Y};
  for (const TFloatPoint& p : corners) {
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  return r;
}

TFloatRect TdtpShape::ChildrenBoundsRect() const {
  if (FShapes.empty()) return TFloatRect{};
  TFloatRect u = FShapes[0]->ParentRect(false);
  for (size_t i = 1; i < FShapes.size(); ++i) {
    const TFloatRect r = FShapes[i]->ParentRect(false);
    u.Left = std::min(u.Left, r.Left);
    u.Top = std::min(u.Top, r.Top);
    u.Right = std::max(u.Right, r.Right);
    u.Bottom = std::max(u.Bottom, r.Bottom);
  }
  return u;
}

bool TdtpShape::ConstrainSize(float& width, float& height) {
  if (!FAllowResize) {
    width = FDocWidth;
    height = FDocHeight;
    return false;
  }
  const TFloatSizeConstraint& c = FConstraints;
  if (c.MinWidth > 0 && width <= c.MinWidth) width = c.MinWidth;
  if (c.MaxWidth > 0 && width >= c.MaxWidth) width = c.MaxWidth;
  if (c.MinHeight > 0 && height <= c.MinHeight) height = c.MinHeight;
  if (c.MaxHeight > 0 && height >= c.MaxHeight) height = c.MaxHeight;
  width = std::max(width, 0.1f);
  height = std::max(height, 0.1f);
  // A ratio that is not positive (never fixed, or fixed on a height of 0) keeps no aspect: every
  // step below would divide by it or collapse the width.
  if (FPreserveAspect && FAspectRatio > 0) {
    const float r = FAspectRatio;
    if (width / height > r)
      width = height * r;
    else
      height = width / r;
    if (width < c.MinWidth) {
      width = c.MinWidth;
      height = c.MinWidth / r;
    }
    if (height < c.MinHeight) {
      height = c.MinHeight;
      width = c.MinHeight * r;
    }
  }
  return true;
}

bool TdtpShape::ConstrainPosition(float& left, float& top, float& width, float& height) {
  if (!FAllowMove && width == FDocWidth && height == FDocHeight) {
    left = FDocLeft;
    top = FDocTop;
  }
  return FAllowMove;
}

void TdtpShape::AcceptDocBounds(float left, float top, float width, float height) {
  ConstrainSize(width, height);
  ConstrainPosition(left, top, width, height);
  SetDocBounds(left, top, width, height);
}

void TdtpShape::AcceptInsertBorder(const TFloatRect& rect) {
  AcceptDocBounds(std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom),
                  std::fabs(rect.Right - rect.Left), std::fabs(rect.Bottom - rect.Top));
}

void TdtpShape::AcceptDragBorder() {
  AcceptDocBounds(FDragLeft, FDragTop, FDragWidth, FDragHeight);
  DocRotate(FDragAngle);
}

void TdtpShape::AdjustToConstraints() {
  float w = FDocWidth, h = FDocHeight;
  ConstrainSize(w, h);
  SetDocBounds(FDocLeft, FDocTop, w, h);
}

void TdtpShape::FixAspectRatio() {
  FPreserveAspect = true;
  FAspectRatio = FDocHeight != 0 ? FDocWidth / FDocHeight : 0.0f;
}

void TdtpShape::SetPreserveAspect(bool value) {
  if (value == FPreserveAspect) return;
  if (value) FixAspectRatio();
  FPreserveAspect = value;
}

void TdtpShape::SetCurbSizes(float left, float top, float right, float bottom) {
  FStoredCurbLeft = left;
  FStoredCurbTop = top;
  FStoredCurbRight = right;
  FStoredCurbBottom = bottom;
  UpdateCurbs();
  FCacheDpm = 0;
}

void TdtpShape::ValidateCurbSizes(float& left, float& top, float& right, float& bottom) {
  if (FMirrored) left = right = std::max(left, right);
  if (FFlipped) top = bottom = std::max(top, bottom);
}

void TdtpShape::UpdateCurbs() {
  FCurbLeft = FStoredCurbLeft;
  FCurbTop = FStoredCurbTop;
  FCurbRight = FStoredCurbRight;
  FCurbBottom = FStoredCurbBottom;
  ValidateCurbSizes(FCurbLeft, FCurbTop, FCurbRight, FCurbBottom);
  if (FGrouped) {
    float l = 0, t = 0, r = 0, b = 0;
    for (const auto& child : FShapes) child->ValidateCurbSizes(l, t, r, b);
    const float m = std::max(std::max(l, t), std::max(r, b));
    FCurbLeft = std::max(FCurbLeft, m);
    FCurbTop = std::max(FCurbTop, m);
    FCurbRight = std::max(FCurbRight, m);
    FCurbBottom = std::max(FCurbBottom, m);
  }
}

TFloatPoint TdtpShape::AdjustToGrid(TFloatPoint p) {
  if (!FParent) return p;
  return ParentToShape(FParent->AdjustToGrid(ShapeToParent(p)));
}

void TdtpShape::FitToChildren() {
  if (FShapes.empty()) return;
  const TFloatRect u = ChildrenBoundsRect();
  const float dx = FDocLeft - u.Left, dy = FDocTop - u.Top;
  for (const auto& child : FShapes) child->DocMove(child->GetDocLeft() + dx, child->GetDocTop() + dy);
  SetGrouped(false);
  try {
    AcceptDocBounds(u.Left, u.Top, u.Right - u.Left, u.Bottom - u.Top);
    for (const auto& child : FShapes)
      if (child->GetPreserveAspect()) {
        FixAspectRatio();
        break;
      }
    for (const auto& child : FShapes) {
      child->SetSelected(false);
      child->SetAllowSelect(false);
    }
  } catch (...) {
    SetGrouped(true);
    throw;
  }
  SetGrouped(true);
}

void TdtpShape::CreatePlaceholder() {
  TdtpShapeClass cls = GetPlaceholderClass();
  if (!cls) return;
  std::unique_ptr<TdtpShape> holder = cls->Create();
  TdtpShape* p = holder.get();
  ShapeInsert(0, std::move(holder));
  p->SetDocWidthHeight(40, 30);
  p->SetAnchors(TShapeAnchors{saSizeXProp, saSizeYProp, saLeftLock, saTopLock});
  p->SetAutoCreated(true);
  FitToChildren();
}

void TdtpShape::ShowPlaceholder(bool value) {
  TdtpShape* first = GetShapes(0);
  if (first && first->InheritsFrom("TdtpPlaceHolder")) first->SetVisible(value);
}

void TdtpShape::DragCustomHandle(float&, float&, THitTestInfo, TFloatPoint, float&, float&, float&) {}

void TdtpShape::ComputeDragTransform(TFloatPoint delta, bool toggleSnap, TdtpMatrix& matrix,
                                     THitTestInfo hitTest) {
  float ox = 0, oy = 0, kx = 1, ky = 1, a = 0;
  const bool preserve = FPreserveAspect;
  if (!InheritsFrom("TdtpLineShape")) {
    if (FDocWidth == 0) FDocWidth = 1;
    if (FDocHeight == 0) FDocHeight = 1;
  }
  const float W = FDocWidth, H = FDocHeight;
  TdtpHandlePainter* handles = FHandles.get();
  const int32_t handleCount = handles ? handles->GetHandleCount() : 0;
  for (int32_t i = 0; i < handleCount; ++i) handles->GetHandles(i)->Drag = handles->GetHandles(i)->Pos;
  const TFloatPoint d = DocToShapeMove(delta);
  const bool isPhotoCorner =
      FName == "Photo" && (FDragHandle == 0 || FDragHandle == 2 || FDragHandle == 4 || FDragHandle == 6);

  if (hitTest == htShape) {
    ox = d.X;
    oy = d.Y;
  } else if (isResizeCode(hitTest)) {
    const THitTestInfo h = hitTest;
    if (h == htLT || h == htLeft || h == htLB)
      kx = (W - d.X) / W;
    else if (h == htRB || h == htRight || h == htRT)
      kx = (W + d.X) / W;
    if (h == htLT || h == htRT || h == htTop)
      ky = (H - d.Y) / H;
    else if (h == htLB || h == htBottom || h == htRB)
      ky = (H + d.Y) / H;
    if (isPhotoCorner) SetPreserveAspect(true);
    if (FPreserveAspect) {
      if (h == htLT || h == htLeft || h == htRight || h == htRT)
        ky = kx;
      else
        kx = ky;
    }
    float w = kx * W, hh = ky * H;
    if (!(w > 1)) w = 1;
    if (!(hh > 1)) hh = 1;
    ConstrainSize(w, hh);
    kx = w / W;
    ky = hh / H;
    if (h == htLT || h == htLeft || h == htLB) ox = W - w;
    if (h == htLT || h == htRT || h == htTop) oy = H - hh;
    if (h == htLeft || h == htRight) oy = (H - hh) / 2;
    if (h == htBottom || h == htTop) ox = (W - w) / 2;
    if (isPhotoCorner) SetPreserveAspect(preserve);
  } else if (hitTest == htRotate) {
    TdtpHandle* dragged = handles ? handles->GetHandles(FDragHandle) : nullptr;
    const double hx = dragged ? dragged->Pos.X : 0, hy = dragged ? dragged->Pos.Y : 0;
    const double before = std::atan2(hy - H / 2.0, hx - W / 2.0);
    const double after = std::atan2(hy + d.Y - H / 2.0, hx + d.X - W / 2.0);
    a = static_cast<float>((before - after) * 180.0 / std::numbers::pi);
    if (FDocument) {
      float t = FDocument->GetStepAngle();
      if ((t > 0) != toggleSnap) {
        if (t == 0) t = 5;
        const float snapped = static_cast<float>(std::nearbyint((FDocAngle + a) / t) * t);
        a = snapped - FDocAngle;
      }
    }
  } else if (hitTest == htPoint) {
    if (TdtpHandle* hd = handles && FDragHandle >= 0 ? handles->GetHandles(FDragHandle) : nullptr)
      hd->Drag = TFloatPoint{hd->Pos.X + d.X, hd->Pos.Y + d.Y};
  } else {
    DragCustomHandle(ox, oy, hitTest, d, a, ky, kx);
  }

  const double c = FDocAngleCos, s = FDocAngleSin;
  FDragLeft = static_cast<float>(c * ox + FDocLeft + s * oy);
  FDragTop = static_cast<float>(FDocTop - s * ox + c * oy);
  FDragWidth = kx * W;
  FDragHeight = ky * H;
  FDragAngle = FDocAngle + a;

  TdtpTransform t;
  t.Scale(kx, ky);
  if (a != 0) t.Rotate(-a, FDragWidth / 2.0, FDragHeight / 2.0);
  t.Translate(ox, oy);
  if (hitTest >= htShape && hitTest <= htRotate)
    for (int32_t i = 0; i < handleCount; ++i)
      handles->GetHandles(i)->Drag = t.XFormP(handles->GetHandles(i)->Pos);
  matrix = t.GetMatrix();
}

// ---------------------------------------------------------------------------------------------
// Painting, cache, exports and hit tests

namespace {

int32_t roundPx(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

bool floatRectsMeet(const TFloatRect& a, const TFloatRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool inPrintPreview(const TdtpShape& shape) {
  return shape.GetDocument() && shape.GetDocument()->GetName() == "dtpPrintPreview" &&
         !shape.InheritsFrom("TdtpPage");
}

// Scratch bitmaps of the print-preview clipping, one per nesting level of shapes drawing into
// them, kept between paints so that a sheet of cells does not allocate per shape.
std::vector<std::unique_ptr<gr32::TBitmap32>> gClipScratch;
size_t gClipDepth = 0;

// Draws into a copy of the parent's box on bitmap and transfers only that box back, so that the
// shape is cut at its parent (a card cell of a print sheet). Only the box is copied both ways:
// the rest of the copy is never read back.
template <class Draw>
void drawClippedToParent(const TdtpShape& shape, gr32::TBitmap32& bitmap, Draw&& draw) {
  const TdtpShape* parent = shape.GetParent();
  TRect box = parent ? parent->CanvasRect() : bitmap.GetBoundsRect();
  box.Left = std::max(box.Left, 0);
  box.Top = std::max(box.Top, 0);
  box.Right = std::min(box.Right, bitmap.GetWidth());
  box.Bottom = std::min(box.Bottom, bitmap.GetHeight());
  if (box.Right <= box.Left || box.Bottom <= box.Top) return;
  if (gClipScratch.size() <= gClipDepth) gClipScratch.push_back(std::make_unique<gr32::TBitmap32>());
  gr32::TBitmap32& copy = *gClipScratch[gClipDepth];
  struct DepthGuard {
    DepthGuard() { ++gClipDepth; }
    ~DepthGuard() { --gClipDepth; }
  } guard;
  copy.SetSize(bitmap.GetWidth(), bitmap.GetHeight());
  copy.SetDrawMode(bitmap.GetDrawMode());
  copy.SetCombineMode(bitmap.GetCombineMode());
  copy.SetMasterAlpha(bitmap.GetMasterAlpha());
  copy.SetOuterColor(bitmap.GetOuterColor());
  copy.SetResampler(bitmap.GetResampler());
  copy.OnPixelCombine = bitmap.OnPixelCombine;
  copy.ResetClipRect();
  const size_t rowBytes = static_cast<size_t>(box.Right - box.Left) * sizeof(gr32::TColor32);
  for (int32_t y = box.Top; y < box.Bottom; ++y)
    std::memcpy(copy.GetPixelPtr(box.Left, y), bitmap.GetPixelPtr(box.Left, y), rowBytes);
  draw(copy);
  StretchBitmap32(bitmap, box, box, copy, box, bitmap.GetResampler(), bitmap.GetDrawMode(),
                  bitmap.OnPixelCombine);
}

}  // namespace

int32_t TextCacheFactor(float fontHeightPt) {
  if (fontHeightPt <= 9) return 6;
  if (fontHeightPt <= 20) return 4;
  if (fontHeightPt <= 100) return 2;
  return 1;
}

int32_t TdtpShape::GetCacheFactor() const {
  if (InheritsFrom("TdtpTextBaseShape")) return TextCacheFactor(GetCacheFontHeight());
  if (InheritsFrom("TdtpPolygonShape")) return GetHasEffects() ? 1 : 2;
  if (InheritsFrom("TdtpExposedMetafile")) return 4;
  if (GetName() == "byltekst") return 20;
  return 1;
}

void TdtpShape::PaintTo(gr32::TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device,
                        bool rectInShapeSpace) {
  const TFloatRect area = rectInShapeSpace ? CurbedRect() : ParentRect(true);
  if (!floatRectsMeet(area, rect) && !InheritsFrom("TdtpLineShape")) return;
  if (GetMustCache()) {
    PaintCached(bitmap, rect, device, rectInShapeSpace, GetCacheFactor());
    return;
  }
  DropCacheDIB();
  TFloatRect r = rect;
  if (!rectInShapeSpace) {
    const TFloatPoint tl = ParentToShape({rect.Left, rect.Top});
    const TFloatPoint br = ParentToShape({rect.Right, rect.Bottom});
    r = TFloatRect{tl.X, tl.Y, br.X, br.Y};
  }
  if (inPrintPreview(*this))
    drawClippedToParent(*this, bitmap, [&](gr32::TBitmap32& target) { RenderDIB(target, r, device); });
  else
    RenderDIB(bitmap, r, device);
  if (device.DeviceType == dtScreen) PaintScreenOverlay(bitmap, r);
}

void TdtpShape::PaintCached(gr32::TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device,
                            bool rectInShapeSpace, int32_t factor) {
  const float rw = rect.Right - rect.Left, rh = rect.Bottom - rect.Top;
  if (!(rw > 0 && rh > 0) || bitmap.Empty()) return;
  const bool render =
      !CacheValid() || FCacheDpm == 0 || (device.ForceResolution && device.CacheDpm != FCacheDpm);
  if (render) {
    FCacheDpm = FPreview ? device.CacheDpm / 4 : static_cast<float>(factor) * device.CacheDpm;
    if (FCacheDpm == 0) FCacheDpm = device.CacheDpm;
    // No resolution asked for: nothing can be rendered, and nothing is divided by it.
    if (!(FCacheDpm > 0) || !std::isfinite(FCacheDpm)) {
      FCacheDpm = 0;
      return;
    }
  }
  const double d = FCacheDpm;
  const double L = std::ceil(FCurbLeft * d), T = std::ceil(FCurbTop * d);
  const double R = std::ceil((FDocWidth + FCurbRight) * d), B = std::ceil((FDocHeight + FCurbBottom) * d);
  if (render) {
    if (!FCacheDIB) FCacheDIB = std::make_unique<gr32::TBitmap32>();
    FCacheDIB->SetSize(static_cast<int32_t>(L + R), static_cast<int32_t>(T + B));
    const gr32::TColor32 edge = gr32::SetAlpha(gr32::Color32(FBHandleEdgeColor), 0);
    FCacheDIB->Clear(edge);
    FCacheDIB->SetOuterColor(edge);
    FCacheDIB->SetCombineMode(gr32::cmMerge);
    FCacheDIB->SetDrawMode(gr32::dmBlend);
    if (FCacheDIB->Empty()) return;
    TDeviceContext cacheDevice = device;
    cacheDevice.ActualDpm = FCacheDpm;
    const TFloatRect source{static_cast<float>(-L / d), static_cast<float>(-T / d), static_cast<float>(R / d),
                            static_cast<float>(B / d)};
    RenderDIB(*FCacheDIB, source, cacheDevice);
    ApplyEffects(*FCacheDIB, cacheDevice);
    if (device.DeviceType == dtScreen) PaintScreenOverlay(*FCacheDIB, source);
  }
  if (!FCacheDIB || FCacheDIB->Empty()) return;
  FCacheDIB->SetMasterAlpha(FMasterAlpha);

  TdtpTransform t;
  t.Translate(-L, -T);
  t.Scale(1 / d, 1 / d);
  if (!rectInShapeSpace) {
    t.Rotate(-FDocAngle, 0, 0);
    t.Translate(FDocLeft, FDocTop);
  }
  t.Translate(-rect.Left, -rect.Top);
  t.Scale(bitmap.GetWidth() / static_cast<double>(rw), bitmap.GetHeight() / static_cast<double>(rh));

  const gr32::TRect clip = FCacheDIB->GetClipRect();
  const TFloatRect mapRect{static_cast<float>(clip.Left), static_cast<float>(clip.Top),
                           static_cast<float>(clip.Right), static_cast<float>(clip.Bottom)};
  auto sample = [&](gr32::TBitmap32& target) {
    TdtpMapSampler sampler;
    sampler.SetOverSampling(InheritsFrom("TdtpCropBitmap") ? 1 : 2);
    sampler.SetMap(FCacheDIB.get());
    sampler.SetTransform(&t);
    sampler.SetDest(&target);
    sampler.SetDestRect(rect);
    sampler.SampleRect(mapRect);
  };
  if (inPrintPreview(*this))
    drawClippedToParent(*this, bitmap, sample);
  else
    sample(bitmap);
  if (device.DropCacheAfterRender) DropCacheDIB();
}

void TdtpShape::RenderDIB(gr32::TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device) {
  const double rw = rect.Right - rect.Left, rh = rect.Bottom - rect.Top;
  if (!(rw > 0 && rh > 0)) return;
  TdtpTransform t;
  t.Translate(-rect.Left, -rect.Top);
  t.Scale(bitmap.GetWidth() / rw, bitmap.GetHeight() / rh);
  SetTransformMatrix(t.GetMatrix());
  PaintDIB(bitmap, device);
  if (UseCanvasPainting()) {
    // The canvas leaves what it paints with alpha 0; inverting around it makes that opaque and
    // gives the other pixels their alpha back.
    InvertAlpha(&bitmap);
    vcl::TCanvas canvas(&bitmap);
    PaintCanvas(canvas, device);
    InvertAlpha(&bitmap);
  }
  for (const auto& child : FShapes) {
    if (!child->GetVisible() || child->GetDocWidth() == 0) continue;
    if (child->GetDocHeight() == 0 && !child->InheritsFrom("TdtpLineShape")) continue;
    child->PaintTo(bitmap, rect, device, false);
  }
  PaintForeground(bitmap, device);
}

void TdtpShape::ApplyEffects(gr32::TBitmap32& bitmap, const TDeviceContext&) {
  const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  if (FMirrored)
    for (int32_t y = 0; y < h; ++y) std::reverse(bitmap.GetScanLine(y), bitmap.GetScanLine(y) + w);
  if (FFlipped)
    for (int32_t y = 0; y < h / 2; ++y)
      std::swap_ranges(bitmap.GetScanLine(y), bitmap.GetScanLine(y) + w, bitmap.GetScanLine(h - 1 - y));
}

std::unique_ptr<gr32::TBitmap32> TdtpShape::ExportToBitmap(int32_t width, int32_t height, int32_t curbSize,
                                                           TDeviceType deviceType) {
  if (int64_t(width) * height <= 0 || curbSize < 0) return nullptr;
  auto result = std::make_unique<gr32::TBitmap32>();
  ExportToBitmapDIB(result.get(), width, height, curbSize, deviceType);
  return result;
}

void TdtpShape::ExportToBitmapDIB(gr32::TBitmap32* dib, int32_t width, int32_t height, int32_t curbSize,
                                  TDeviceType deviceType) {
  if (!dib || int64_t(width) * height <= 0 || curbSize < 0) return;
  dib->SetSize(width + 2 * curbSize, height + 2 * curbSize);
  const gr32::TColor32 edge = gr32::SetAlpha(gr32::Color32(FBHandleEdgeColor), 0);
  dib->Clear(edge);
  dib->SetOuterColor(edge);
  // A box without width or height scales by its other side alone; without both nothing is drawn.
  double s = 0;
  if (FDocWidth > 0 && FDocHeight > 0)
    s = std::min(double(height) / FDocHeight, double(width) / FDocWidth);
  else if (FDocHeight > 0)
    s = double(height) / FDocHeight;
  else if (FDocWidth > 0)
    s = double(width) / FDocWidth;
  if (!(s > 0)) return;
  const float m = static_cast<float>(curbSize / s);
  TDeviceContext device;
  device.DeviceType = deviceType;
  device.Background = 0x00FFFFFF;
  device.ActualDpm = device.CacheDpm = static_cast<float>(s);
  device.Quality = dtpsfLinear;
  PaintTo(*dib, TFloatRect{-m, -m, FDocWidth + m, FDocHeight + m}, device, true);
}

void TdtpShape::ExportShapeToBitmap(gr32::TBitmap32* dib, int32_t width, int32_t height,
                                    TDeviceType deviceType) {
  if (!dib || int64_t(width) * height <= 0) return;
  dib->SetSize(width, height);
  dib->Clear(0x00FFFFFF);
  double s = 0;
  if (FDocWidth > 0 && FDocHeight > 0)
    s = std::min(double(height) / FDocHeight, double(width) / FDocWidth);
  else if (FDocHeight > 0)
    s = double(height) / FDocHeight;
  else if (FDocWidth > 0)
    s = double(width) / FDocWidth;
  if (!(s > 0)) return;
  TDeviceContext device;
  device.DeviceType = deviceType;
  device.Background = 0;
  device.ActualDpm = device.CacheDpm = static_cast<float>(s);
  device.Quality = dtpsfLinear;
  PaintTo(*dib, TFloatRect{0, 0, FDocWidth, FDocHeight}, device, true);
}

int32_t TdtpShape::ShapeToPointX(float x) const { return roundPx(FTransform.XFormX(x)); }
int32_t TdtpShape::ShapeToPointY(float y) const { return roundPx(FTransform.XFormY(y)); }
int32_t TdtpShape::ShapeToPixel(float value) const { return roundPx(FTransform.VerticalScale(value)); }

TRect TdtpShape::CanvasRect() const {
  const TPoint a = ShapeToPoint({0, 0}), b = ShapeToPoint({FDocWidth, FDocHeight});
  return TRect{a.X, a.Y, b.X, b.Y};
}

TFloatPoint TdtpShape::ShapeToCache(TFloatPoint p) const {
  if (!CacheValid()) return TFloatPoint{-1, -1};
  const double d = FCacheDpm;
  return TFloatPoint{static_cast<float>(std::ceil(FCurbLeft * d) + p.X * d),
                     static_cast<float>(std::ceil(FCurbTop * d) + p.Y * d)};
}

TFloatPoint TdtpShape::ScreenToCache(TPoint p) const { return ShapeToCache(ScreenToShape(p)); }

bool TdtpShape::HitTestCache(TPoint pos) {
  if (!FCacheDIB) return true;
  const TFloatPoint c = ScreenToCache(pos);
  const TPoint px{roundPx(c.X), roundPx(c.Y)};
  const gr32::TRect clip = FCacheDIB->GetClipRect();
  if (px.X < clip.Left || px.X >= clip.Right || px.Y < clip.Top || px.Y >= clip.Bottom) return true;
  if (!FDocument) return false;
  const uint32_t threshold = FMasterAlpha * 50 / 255;
  for (int32_t i = 0; i < FDocument->GetSmartHitPointCount(); ++i) {
    const TPoint o = FDocument->GetSmartHitPoints(i);
    if (gr32::AlphaComponent(FCacheDIB->GetPixelS(px.X + o.X, px.Y + o.Y)) > threshold) return true;
  }
  return false;
}

THitTestInfo TdtpShape::GetHitTestInfoAt(TPoint pos) {
  if (!BoundsRegion().Contains(pos)) return htNone;
  if (FCacheDIB) return HitTestCache(pos) ? htShape : htNone;
  const vcl::TRegion region = HitTestRegion();
  if (region.Empty() || !FDocument) return htNone;
  for (int32_t i = 0; i < FDocument->GetSmartHitPointCount(); ++i) {
    const TPoint o = FDocument->GetSmartHitPoints(i);
    if (region.Contains(TPoint{pos.X + o.X, pos.Y + o.Y})) return htShape;
  }
  return htNone;
}

THitTestInfo TdtpShape::GetHitTestInfoDblClickAt(TPoint pos, TdtpShape*& shape) {
  shape = nullptr;
  if (!BoundsRegion().Contains(pos)) return htNone;
  shape = this;
  for (auto it = FShapes.rbegin(); it != FShapes.rend(); ++it) {
    TdtpShape* found = nullptr;
    const THitTestInfo info = (*it)->GetHitTestInfoDblClickAt(pos, found);
    if (info != htNone) {
      shape = found;
      return info;
    }
  }
  if (!FShapes.empty()) return htNone;
  if (FCacheDIB && !HitTestCache(pos)) {
    shape = nullptr;
    return htNone;
  }
  return htShape;
}

namespace {

vcl::TRegion screenRegion(const TdtpShape& shape, const TFloatRect& r) {
  const TFloatPoint corners[4] = {{r.Left, r.Top}, {r.Left, r.Bottom}, {r.Right, r.Bottom}, {r.Right, r.Top}};
  std::vector<TPoint> points;
  points.reserve(4);
  for (const TFloatPoint& c : corners) {
    const TFloatPoint s = shape.ShapeToScreen(c);
    points.push_back(TPoint{roundPx(s.X), roundPx(s.Y)});
  }
  return vcl::TRegion(std::move(points));
}

}  // namespace

vcl::TRegion TdtpShape::HitTestRegion() {
  return screenRegion(*this, TFloatRect{0, 0, FDocWidth, FDocHeight});
}

vcl::TRegion TdtpShape::BoundsRegion() const { return screenRegion(*this, CurbedRect()); }

TRect TdtpShape::BoundsRect() const {
  const TFloatRect r = CurbedRect();
  const TFloatPoint corners[4] = {{r.Left, r.Top}, {r.Left, r.Bottom}, {r.Right, r.Bottom}, {r.Right, r.Top}};
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < 4; ++i) {
    const TFloatPoint s = ShapeToScreen(corners[i]);
    x0 = i ? std::min<double>(x0, s.X) : s.X;
    y0 = i ? std::min<double>(y0, s.Y) : s.Y;
    x1 = i ? std::max<double>(x1, s.X) : s.X;
    y1 = i ? std::max<double>(y1, s.Y) : s.Y;
  }
  return TRect{roundPx(x0 - 0.5), roundPx(y0 - 0.5), roundPx(x1 + 0.5), roundPx(y1 + 0.5)};
}

bool TdtpShape::IntersectWithRect(const TRect& rect) const { return BoundsRegion().IntersectsRect(rect); }

void TdtpShape::MakeSilhouette(gr32::TBitmap32& bitmap, gr32::TColor32 color) {
  gr32::TColor32* p = bitmap.GetBits();
  const size_t n = size_t(bitmap.GetWidth()) * size_t(bitmap.GetHeight());
  for (size_t i = 0; i < n; ++i) p[i] = gr32::AlphaComponent(p[i]) == 0 ? (p[i] | 0xFF000000u) : color;
}

void TdtpShape::EnsureHandlePainter() {
  if (FHandles) return;
  if (FDocument) FDocument->CreateHandlePainter(this, FHandles);
  if (!FHandles) FHandles = std::make_unique<TdtpHandlePainter>();
  FHandles->SetShape(this);
}

void TdtpShape::CreateHandles() {
  EnsureHandlePainter();
  FHandles->CreateBlockHandles();
}

namespace {

bool isResizeOrPoint(THitTestInfo h) { return (h >= htLT && h <= htTop) || h == htPoint; }

double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

bool rectHolds(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

}  // namespace

THitTestInfo TdtpShape::HitTestHandles(TPoint pos) {
  if (!FSelected || !rectHolds(HandlesBoundsRect(), pos)) return htNone;
  FDragHandle = -1;
  THitTestInfo result = htNone;
  auto allowed = [this](THitTestInfo h) { return isResizeOrPoint(h) && !FAllowResize ? htNone : h; };
  for (int32_t i = 0; i < FHandles->GetHandleCount(); ++i) {
    if (!rectHolds(FHandles->GetHandleRect(i), pos)) continue;
    result = allowed(FHandles->GetHandles(i)->HitTest);
    if (result != htNone) {
      FDragHandle = i;
      break;
    }
  }
  if (result == htNone) {
    for (int32_t i = 0; i < FHandles->GetDragLineCount(); ++i) {
      const TdtpDragLine* line = FHandles->GetDragLines(i);
      const TdtpHandle* h1 = FHandles->GetHandles(line->H1);
      const TdtpHandle* h2 = FHandles->GetHandles(line->H2);
      if (!h1 || !h2) continue;
      const TFloatPoint a = ShapeToScreen(h1->Pos), b = ShapeToScreen(h2->Pos);
      if (segmentDistance(pos.X, pos.Y, a.X, a.Y, b.X, b.Y) >= 3) continue;
      result = allowed(line->HitTest);
      if (result != htNone) break;
    }
  }
  if (result == htRotate && !FAllowRotate) {
    FDragHandle = -1;
    return htNone;
  }
  return result;
}

TRect TdtpShape::HandlesBoundsRect() {
  CreateHandles();
  TRect r = BoundsRect();
  if (FAllowSelect) {
    for (int32_t i = 0; i < FHandles->GetHandleCount(); ++i) {
      const TRect h = FHandles->GetHandleRect(i);
      r.Left = std::min(r.Left, h.Left);
      r.Top = std::min(r.Top, h.Top);
      r.Right = std::max(r.Right, h.Right);
      r.Bottom = std::max(r.Bottom, h.Bottom);
    }
  }
  return r;
}

void TdtpShape::PaintSelectionBorder(vcl::TCanvas& canvas) {
  if (!FDocument) return;
  CreateHandles();
  FHandles->PaintSelectionBorder(canvas);
}

void TdtpShape::PaintDragBorder(vcl::TCanvas& canvas) {
  if (!FDocument) return;
  EnsureHandlePainter();
  FHandles->PaintDragBorder(canvas);
}

void TdtpShape::PaintInsertBorder(vcl::TCanvas& canvas, const TRect& rect, TColor color) {
  canvas.GetPen().SetColor(color);
  canvas.GetPen().SetStyle(vcl::psDot);
  canvas.GetPen().SetMode(vcl::pmXor);
  canvas.GetBrush().SetStyle(vcl::bsClear);
  canvas.Rectangle(rect);
}

}  // namespace vistrel
