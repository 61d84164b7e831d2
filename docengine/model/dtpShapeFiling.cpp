/*
 * Turns a shape and its children into an XML element and back, and into a byte string that also
 * carries the archive streams the element refers to. SaveToXml and LoadFromXml do the work;
 * copying, assigning and the binary string run through them. Both descend into the children, and a
 * child that cannot be read is kept as text in FUnreadShapes and put back among the others by the
 * next save. Order matters with an archive: names are gathered after the element is saved, and
 * streams are written before it is loaded.
 */
#include "docengine/model/dtpShape.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <numbers>

#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/raster/dtpSampler.h"
#include "docengine/raster/dtpStretch.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "platform/vcl/Canvas.h"

namespace vistrel {
namespace {

constexpr double cDegToRad = std::numbers::pi / 180.0;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Filing

namespace {

// Indexed by the value of TShapeAnchorKind, so the order must follow that enum. The texts are also
// the element names in stored designs, so changing one loses that anchor on loading.
constexpr const char* cAnchorNames[9] = {"default",  "PosXProp", "PosYProp",  "SizeXProp", "SizeYProp",
                                         "LeftLock", "TopLock",  "RightLock", "BottomLock"};

constexpr const char* cCalendarOptionNames[10] = {"Holidays", "Sundays",     "Saturdays", "Title",
                                                  "Year",     "WeekNumbers", "Trailing",  "DaysImie",
                                                  "LongName", "Vertical"};

// Loading and restoring record nothing, neither for undo nor for redo.
class TRecordingPause {
 public:
  explicit TRecordingPause(IdtpShapeDocument* doc) : FDoc(doc) {
    // A shape without a document has nothing that records, so null is accepted here and in the
    // destructor.
    if (FDoc) FDoc->SuspendRecording();
  }
  // Runs on an exception too, so a load that throws halfway does not leave the document's
  // recording suspended.
  ~TRecordingPause() {
    if (FDoc) FDoc->ResumeRecording();
  }
  TRecordingPause(const TRecordingPause&) = delete;
  TRecordingPause& operator=(const TRecordingPause&) = delete;

 private:
  IdtpShapeDocument* FDoc;
};

}  // namespace

// Text that does not parse as a number gives 0 instead of an error.
float TextToSingle(const std::string& text) {
  return static_cast<float>(rtl::TryStrToFloat(text).value_or(0.0));
}

// Only the first letter counts, in either case: "true", "Yes" and "T" are true, while "1" and
// empty text are false.
bool TextToBool(const std::string& text) {
  if (text.empty()) return false;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return c == 'T' || c == 'Y';
}

// Stricter than TextToBool: the exact spelling BoolToText writes is needed, so "true" gives false
// here.
bool TextIsTrue(const std::string& text) { return text == "True"; }

// The letters may stand in any order but must be capitals: "UB" gives 4 + 1 = 5, which
// FontStylesToText writes back as "BU".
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

void WriteFontStyles(xml::TXmlNode& node, uint32_t styles) {
  node.WriteBool("Bold", (styles & 1) != 0);
  node.WriteBool("Italic", (styles & 2) != 0);
  node.WriteBool("Underline", (styles & 4) != 0);
  node.WriteBool("Strikeout", (styles & 8) != 0);
}

uint32_t ReadFontStyles(const xml::TXmlNode* node) {
  if (!node) return 0;
  return (node->ReadBool("Bold", false) ? 1u : 0u) | (node->ReadBool("Italic", false) ? 2u : 0u) |
         (node->ReadBool("Underline", false) ? 4u : 0u) | (node->ReadBool("Strikeout", false) ? 8u : 0u);
}

// The names are joined without a separator, lowest bit first: options 9 (bits 0 and 3) gives
// "HolidaysTitle". Bits from 10 up are ignored.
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
  // Compared with what is left in the stream before the string is allocated, so a damaged length
  // cannot ask for up to 2 GB.
  if (length > s.GetSize() - s.GetPosition()) throw EdtpError("Damaged shape data");
  std::string value(static_cast<size_t>(length), '\0');
  s.ReadBuffer(value.data(), length);
  return value;
}

// Describes the first value out of range, or gives empty text when all fit. Both sets of curbs are
// tested because UpdateCurbs can make the effective ones larger than the stored ones.
std::string TdtpShape::StoredBoundsFault() const {
  for (float v : {FDocAngle, FDocLeft, FDocTop, FDocWidth, FDocHeight, FCurbLeft, FCurbTop, FCurbRight, FCurbBottom,
                  FStoredCurbLeft, FStoredCurbTop, FStoredCurbRight, FStoredCurbBottom})
    if (!WithinStoredShapeMm(v))
      return rtl::Format("a place or size of %g mm lies beyond %g mm", double(v), double(cMaxStoredShapeMm));
  return {};
}

// Names and defaults here must match those in LoadFromXml. ClassName is what the parent's load
// uses to choose the class to create.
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
  // These are the curbs as they were set; the four above are what UpdateCurbs derived from them
  // for mirroring, flipping and grouping.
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
  // A drawing may have cached finer than a file keeps; it is written as the reader would take it.
  node->WriteFloat("CacheDPM", StoredCacheDpm(FCache.Dpm()));
  // Unread children go back at their stored places among the others, as they were read.
  size_t unread = 0;
  // Merges two lists by place. With own shapes A and C and an unread one at Position 1, i = 0
  // writes A, i = 1 the unread one and i = 2 C. Once the own shapes run out, the remaining unread
  // ones follow whatever their Position, so the loop always ends with both lists used up.
  const size_t total = FShapes.size() + FUnreadShapes.size();
  for (size_t i = 0, own = 0; i < total; ++i) {
    if (unread < FUnreadShapes.size() &&
        (own == FShapes.size() || FUnreadShapes[unread].Position <= static_cast<int32_t>(i))) {
      // The kept text is a bare element, so it is wrapped in a root of its own to be parsed.
      xml::TNativeXml kept;
      kept.LoadFromString("<Kept>" + FUnreadShapes[unread++].Element + "</Kept>");
      if (kept.GetRoot()->NodeCount() == 1) {
        // The node is extracted because the temporary document is destroyed at the end of this
        // block. Its Index is then set anew, since shapes added or removed since loading may have
        // shifted its place.
        xml::TXmlNode* child = node->NodeAdd(kept.GetRoot()->NodeExtract(kept.GetRoot()->Nodes(0)));
        child->WriteAttributeInteger("Index", static_cast<int32_t>(i + 1));
      }
      continue;
    }
    xml::TXmlNode* child = node->NodeNew("Shape");
    child->WriteAttributeInteger("Index", static_cast<int32_t>(i + 1));
    FShapes[own++]->SaveToXml(child);
  }
  if (FDocument) FDocument->DoShapeSaveAdditionalInfo(this, node);
}

// The shape is cleared before the node is checked, so a null node throws and leaves the shape
// empty.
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
  // Without an Anchors element the anchors stay as Clear left them; with one, the whole set is
  // replaced and a kind it does not name is off.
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
  // The coordinate transforms read the cosine and sine, not the angle, so both must be set with
  // it. StoreAngle is not used because it would turn a stored -90 into 270.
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
  FCache.SetDpm(StoredCacheDpm(f("CacheDPM", 0)));
  if (const std::string fault = StoredBoundsFault(); !fault.empty()) throw EdtpError("Damaged shape: " + fault);
  // position counts the children that were read, stored counts the Shape elements met. For A, an
  // unreadable B, and C, B is kept with place 1 and gives its position back, so C becomes child 1
  // with place 2.
  int32_t position = 0, stored = 0;
  for (int32_t n = 0; n < node->NodeCount(); ++n) {
    xml::TXmlNode* element = node->Nodes(n);
    if (element->GetName() != "Shape") continue;
    const int32_t i = position++, place = stored++;
    // A child that exists at this index even after Clear is read into as it is; otherwise one is
    // created from the class the element names.
    TdtpShape* child = GetShapes(i);
    if (!child) {
      std::unique_ptr<TdtpShape> made = ShapeClassByName(element->ReadString("ClassName"))->Create();
      child = made.get();
      ShapeAdd(std::move(made));
    }
    try {
      // The child's own load treats its children the same way, so an unreadable grandchild is set
      // aside there and the child itself still loads.
      child->LoadFromXml(element);
      child->Loaded();
      // The outline measured again once all is read may reach further than the stored curbs said.
      if (const std::string fault = child->StoredBoundsFault(); !fault.empty())
        throw EdtpError("Damaged shape: " + fault);
    } catch (const EdtpDamagedDesign&) {
      // This kind of error passes up through the loops of all parents and ends the whole load,
      // instead of turning one child into an unread one.
      throw;
    } catch (const EVistrelError& e) {
      // Never dropped silently: the element is kept as stored for the next save, and the
      // document hears what could not be read.
      TdtpUnreadShape kept;
      kept.Position = place;
      kept.Element = element->WriteToString();
      const std::string name = element->ReadString("Name");
      const std::string className = element->ReadString("ClassName");
      kept.Description = name.empty() ? rtl::Format("A shape (%s)", className.c_str())
                                      : rtl::Format("Shape \"%s\" (%s)", name.c_str(), className.c_str());
      kept.Reason = e.what();
      ShapeDelete(GetShapeCount() - 1);
      --position;
      if (FDocument)
        FDocument->DoShapeLoadError(this, rtl::Format("%s could not be read: %s", kept.Description.c_str(),
                                                      kept.Reason.c_str()));
      FUnreadShapes.push_back(std::move(kept));
    }
  }
  if (FDocument) FDocument->DoShapeLoadAdditionalInfo(this, node);
}

std::unique_ptr<TdtpShape> TdtpShape::CreateFromXml(TdtpShapeClass shapeClass, xml::TXmlNode* node) {
  std::unique_ptr<TdtpShape> shape = (shapeClass ? shapeClass : StaticClass())->Create();
  shape->LoadFromXml(node);
  return shape;
}

// The copy is made by saving to XML and reading the result into a new shape of the same class, so
// what the element does not hold, such as the event handlers, is not copied.
std::unique_ptr<TdtpShape> TdtpShape::CreateCopy() {
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("shape");
  {
    // The copy has no document, so its pictures travel inside the element.
    struct StorageBack {
      TdtpShape& shape;
      TdtpResourceStorage kept;
      // Runs when the block ends, before the copy is read, and also when saving throws, so the
      // source gets back the storage it had before rsEmbedded was set.
      ~StorageBack() { shape.SetStorage(kept); }
    } storageBack{*this, GetStorage()};
    SetStorage(rsEmbedded);
    SaveToXml(doc->GetRoot());
  }
  return CreateFromXml(ClassType(), doc->GetRoot());
}

// A shape assigned to itself must be turned away, because Clear would empty it before it is read.
// The handlers are not part of the stored data and are copied separately.
void TdtpShape::Assign(TdtpShape* source) {
  if (!source || source == this) return;
  Clear();
  SetAsBinaryString(source->GetAsBinaryString());
  AssignEvents(source);
}

// Children are paired by index and class; where the classes differ, that child and everything
// under it keep their handlers.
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

// Reads the layout MakeBinaryString writes: the stream count, a sized name and sized data for each
// stream, then the sized XML. Anything cut short throws before a shape or archive is touched.
TdtpBinaryString ParseBinaryString(const std::string& value) {
  const char* const damaged = "Damaged shape data";
  TdtpBinaryString parts;
  size_t at = 0;
  auto readInt = [&]() -> int32_t {
    if (value.size() - at < 4) throw EdtpError(damaged);
    uint32_t v = 0;
    // Taken from the highest byte down, as the lowest is stored first: 2C 01 00 00 gives 1 * 256 +
    // 44 = 300.
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(value[at + static_cast<size_t>(k)]);
    at += 4;
    return static_cast<int32_t>(v);
  };
  auto readSized = [&]() {
    const int32_t length = readInt();
    // Compared with the bytes left rather than by adding to the position, which keeps at within
    // the value and the subtraction from wrapping.
    if (length < 0 || static_cast<size_t>(length) > value.size() - at) throw EdtpError(damaged);
    std::string text = value.substr(at, static_cast<size_t>(length));
    at += static_cast<size_t>(length);
    return text;
  };
  // Each entry takes at least its two lengths.
  const int32_t count = readInt();
  // Checked before reserve so that a damaged count cannot claim a huge block: a count of 3 needs
  // at least 24 more bytes. The product is made in 64 bits, where it cannot overflow.
  if (count < 0 || static_cast<uint64_t>(count) * 8 > value.size() - at) throw EdtpError(damaged);
  parts.Streams.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    std::string name = readSized();
    std::string data = readSized();
    parts.Streams.emplace_back(std::move(name), std::move(data));
  }
  parts.Xml = readSized();
  // Bytes left over after the XML also count as damage.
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

// Walks from candidate up through its parents. A null candidate or a null shape gives false.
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
    // A name whose stream is missing still gets an entry, with empty data; SetAsBinaryString
    // passes over such entries and does not write an empty stream.
    if (archive->StreamExists(name)) archive->StreamRead(name, body);
    std::string data;
    if (body.GetSize() > 0)
      data.assign(reinterpret_cast<const char*>(body.Memory()), static_cast<size_t>(body.GetSize()));
    parts.Streams.emplace_back(name, std::move(data));
  }
  parts.Xml = doc->SaveToString();
  return MakeBinaryString(parts);
}

// Empty text leaves the shape as it is. The text is parsed in full before the first stream is
// written, so damaged framing changes neither the archive nor the shape.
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
  // Only this shape still needs the call; LoadFromXml has already made it for each child it read.
  Loaded();
}

// Adds no name for the shape itself and only passes the list down to the children.
void TdtpShape::AddArchiveResourceNames(std::vector<std::string>& names) {
  for (const auto& child : FShapes) child->AddArchiveResourceNames(names);
}

}  // namespace vistrel
