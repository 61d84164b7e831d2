/*
 * Turns changes to a shape into text commands and replays them. The typed AddUndo helpers convert
 * their value to text and end in AddUndoString, which chooses the undo or redo list from the
 * document's state; AddUndoShape makes the same choice but packs a whole shape into a stream.
 * PerformCommand searches the shape tree for the session reference a command carries and applies
 * the command there. Since commands find shapes by reference alone, a shape that is brought back
 * must get its former reference again.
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

// Fifteen significant digits bring a float back exactly: 0.1f is written as 0.100000001490116.
std::string undoFloatText(double value) { return rtl::Format("%.15g", value); }

// Every shape inside shape, parents before their children.
std::vector<TdtpShape*> descendants(const TdtpShape& shape) {
  std::vector<TdtpShape*> list;
  for (int32_t i = 0; i < shape.GetShapeCount(); ++i) {
    TdtpShape* child = shape.GetShapes(i);
    list.push_back(child);
    // A child's own descendants follow it directly: A holding A1, then B, gives A, A1, B.
    // AddUndoShape writes references in this order and PerformCommand hands them out in it, so the
    // two must keep sharing this walk.
    const std::vector<TdtpShape*> inner = descendants(*child);
    list.insert(list.end(), inner.begin(), inner.end());
  }
  return list;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Undo recording and replay

void TdtpShape::AddUndoString(TdtpCommandType command, const std::string& prop, const std::string& value) {
  if (!FDocument) return;
  // Undo wins if both states are on; with neither on, the change is dropped silently.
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

// The command is addressed to this shape as the parent, while the stream describes the child.
// Commands other than cmdShapeInsert are ignored.
void TdtpShape::AddUndoShape(TdtpCommandType command, TdtpShape* shape) {
  if (!shape || !FDocument || command != cmdShapeInsert) return;
  const bool toUndo = FDocument->GetUndoEnabled();
  if (!toUndo && !FDocument->GetIsRedoEnabled()) return;
  auto stream = std::make_unique<rtl::TMemoryStream>();
  // Stream order: index, reference, content as Base64, count of inner shapes, their references.
  // PerformCommand reads it back in the same order, so a change here needs the same change there.
  stream->WriteInt32(shape->GetIndex());
  stream->WriteInt32(shape->GetSessionRef());
  const std::string binary = shape->GetAsBinaryString();
  WriteSizedString(*stream, xml::EncodeBase64(binary.data(), binary.size()));
  // The identities of the shapes inside it come back too: later records name them.
  const std::vector<TdtpShape*> inner = descendants(*shape);
  stream->WriteInt32(static_cast<int32_t>(inner.size()));
  for (const TdtpShape* s : inner) stream->WriteInt32(s->GetSessionRef());
  // The class name travels as the command's value, because the replay must create the object
  // before it can read content into it.
  auto c =
      std::make_unique<TdtpCommand>(command, FSessionRef, "ClassName", shape->ClassName(), std::move(stream));
  if (toUndo)
    FDocument->UndoAdd(std::move(c));
  else
    FDocument->RedoAdd(std::move(c));
}

// True means the addressed shape was found in this subtree, even if the command then changed
// nothing; false lets the caller try elsewhere.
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
        if (!s || !FDocument) break;
        // Writing left the position at the end of the stream, so it is rewound before reading.
        s->SetPosition(0);
        if (s->GetSize() < 12) throw EdtpError("Damaged shape data");
        const int32_t index = s->ReadInt32();
        const int32_t ref = s->ReadInt32();
        const std::string text = ReadSizedString(*s);
        std::unique_ptr<TdtpShape> made = ShapeClassByName(command->GetValue())->Create();
        // Ownership moves to the parent in ShapeInsert, so this plain pointer is kept for the
        // steps after it.
        TdtpShape* shape = made.get();
        // A stored index may no longer fit: with three children, 7 becomes 3 and -1 becomes 0.
        const int32_t at = std::clamp(index, 0, GetShapeCount());
        // The reverse is the one record: what the shape does to itself while it comes back and
        // reads itself (a text laying itself out) is no step of anyone's.
        AddUndoInteger(cmdShapeDelete, "", at);
        // Must follow AddUndoInteger, or the reverse record would fall under the suspension too.
        // The guard below resumes recording on every way out, including an exception while the
        // content is decoded or read.
        FDocument->SuspendRecording();
        struct TResume {
          IdtpShapeDocument* Doc;
          ~TResume() { Doc->ResumeRecording(); }
        } resume{FDocument};
        ShapeInsert(at, std::move(made));
        // The former identities come back, the shape's and those inside it: later records name them.
        shape->SetSessionRef(ref);
        const std::vector<uint8_t> bytes = xml::DecodeBase64(text);
        shape->SetAsBinaryString(std::string(bytes.begin(), bytes.end()));
        // Set once more so that the former reference stands even if reading the content changed
        // it.
        shape->SetSessionRef(ref);
        // The list of inner references is optional: a record that ends after the content is still
        // accepted.
        if (s->GetSize() - s->GetPosition() >= 4) {
          // Held in 64 bits so that count * 4 below cannot overflow on a damaged count.
          const int64_t count = s->ReadInt32();
          const std::vector<TdtpShape*> inner = descendants(*shape);
          // Only a record that matches the shapes read back gives their identities.
          if (count == static_cast<int64_t>(inner.size()) && s->GetSize() - s->GetPosition() >= count * 4)
            for (TdtpShape* child : inner) child->SetSessionRef(s->ReadInt32());
        }
        break;
      }
      case cmdShapeExchange: {
        // Its own reverse: the same exchange goes onto the other list.
        const std::string& v = command->GetValue();
        // The value is a pair of child indexes: "2,5" gives i = 2 and j = 5. Without a comma the
        // command does nothing.
        const size_t comma = v.find(',');
        if (comma == std::string::npos) break;
        const int32_t i = rtl::StrToIntDef(v.substr(0, comma), -1);
        const int32_t j = rtl::StrToIntDef(v.substr(comma + 1), -1);
        // Checked before recording, so an exchange that cannot happen leaves no reverse behind.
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
  // Depth-first search that stops at the first subtree to accept the command.
  for (size_t i = 0; i < FShapes.size(); ++i)
    if (FShapes[i]->PerformCommand(command)) return true;
  return false;
}

// Names match without regard to case, and one not listed here is ignored without an error.
// MasterAlpha falls back to 255 when its text is not a number.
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

// A shape without a document reports false here, and a null archive below.
bool TdtpShape::GetIsRedoEnabled() const { return FDocument && FDocument->GetIsRedoEnabled(); }

TsdStorage* TdtpShape::GetArchive() const { return FDocument ? &FDocument->GetArchive() : nullptr; }

}  // namespace vistrel
