// test-label: filing
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "docengine/model/dtpCommand.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpShape.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/SafeAssert.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "tests/support/FakeHost.h"
#include "tests/docengine/ShapeTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

// A shape with one picture stream in the archive, as picture shapes have.
class TTestPictureShape : public TdtpShape {
  VISTREL_SHAPE_CLASS();

 public:
  // Name of the picture's stream in the document's archive. Empty means no picture, and
  // AddArchiveResourceNames then reports nothing for the shape itself.
  std::string FStreamName;
  // Reports the shape's own stream before handing on to the base class. The undo and binary string
  // tests rest on this list: it ties the shape to bytes that live in the archive and not in its
  // element.
  void AddArchiveResourceNames(std::vector<std::string>& names) override {
    if (!FStreamName.empty()) names.push_back(FStreamName);
    TdtpShape::AddArchiveResourceNames(names);
  }
  // The base class writes first, so StreamName comes after the common values. A null node is
  // tolerated here, as in the picture shapes of the resource tests.
  void SaveToXml(xml::TXmlNode* node) override {
    TdtpShape::SaveToXml(node);
    if (node) node->WriteString("StreamName", FStreamName);
  }
  // The base class must go first: it throws EdtpError for a null node, as
  // MissingAnchorsKeptAndUnknownChildClassIsBaseShape checks, so the read below does not see one.
  void LoadFromXml(xml::TXmlNode* node) override {
    TdtpShape::LoadFromXml(node);
    FStreamName = node->ReadString("StreamName");
  }
};
VISTREL_SHAPE_CLASS_IMPL(TTestPictureShape, TdtpShape)
const bool testShapeRegistered = test::RegisterShapeClassAfterKit(TTestPictureShape::StaticClass());

// Files the shape under a root that is named "shape" whatever its class, and returns the whole XML
// text. Two shapes with equal filed values give equal text, which is how the tests below compare a
// copy or a reloaded shape with its source.
std::string saveElement(TdtpShape& shape) {
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("shape");
  shape.SaveToXml(doc->GetRoot());
  return doc->SaveToString();
}

// The result has no parent yet; callers move it into ShapeAdd. The arguments run left, top, width,
// height, so makeShape(1, 2, 3, 4) files DocHeight 4 and DocWidth 3, with the height first in the
// element.
std::unique_ptr<TdtpShape> makeShape(float left, float top, float width, float height) {
  auto s = std::make_unique<TdtpShape>();
  s->SetDocBounds(left, top, width, height);
  return s;
}

// The stream is laid over the memory of text, so text has to stay unchanged until StreamWrite
// returns. An empty text gives a stream of length zero that still exists under its name.
void writeStream(TsdStorage& storage, const std::string& name, const std::string& text) {
  rtl::TBorrowedMemoryStream s(text.data(), static_cast<int64_t>(text.size()));
  storage.StreamWrite(name, s);
}

// Returns the bytes as they are, zero bytes included, so binary streams such as Fonts.dat can be
// compared too.
std::string readStream(TsdStorage& storage, const std::string& name) {
  rtl::TMemoryStream s;
  storage.StreamRead(name, s);
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

// Sorted, so that a comparison does not depend on the order in which the storage lists its
// streams.
std::vector<std::string> streamNames(TsdStorage& storage) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < storage.GetStreamCount(); ++i) names.push_back(storage.GetStreamNames(i));
  std::sort(names.begin(), names.end());
  return names;
}

// Counts what the archive layer writes.
class SpyDocument : public TdtpDocument {
 public:
  // Stream names in the order of the calls, noted before the base class writes. The tests compare
  // it unsorted, so they also fix that the index goes in ahead of the pages. It grows until a test
  // clears it.
  std::vector<std::string> written;

 protected:
  void WriteArchiveStream(const std::string& name, rtl::TStream& stream) override {
    written.push_back(name);
    TdtpDocument::WriteArchiveStream(name, stream);
  }
};

// --- shape element ------------------------------------------------------------------------------

TEST(ShapeFiling, GoldenElementAndResave) {
  (void)testShapeRegistered;
  // Values are moved off their defaults so that a swapped or skipped element shows up in the text;
  // the child added last keeps its defaults and shows those. Alpha 128 is filed as $80, and the
  // child's Index counts from 1.
  TdtpShape shape;
  shape.SetDocBounds(10.5f, 20, 30, 40.25f);
  shape.SetDocAngle(45);
  shape.SetMasterAlpha(128);
  shape.SetName("Box");
  shape.SetTag(7);
  shape.SetAllowMove(false);
  // The set replaces the default anchors and is not added to them: the golden text has default,
  // LeftLock and TopLock false here, while the untouched child has all three true.
  shape.SetAnchors(TShapeAnchors{saRightLock, saBottomLock});
  shape.ShapeAdd(makeShape(1, 2, 3, 4));
  const std::string text = saveElement(shape);
  // The order of the elements is part of the format, so the text is compared as a whole. Child
  // shapes follow the parent's own values, and an empty name is written as an empty element.
  const std::string golden =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<shape><ClassName>TdtpShape</ClassName>"
      "<BHandleEdgeColor>$00FFFFFF</BHandleEdgeColor><AllowResize>true</AllowResize>"
      "<AllowMove>false</AllowMove><AllowRotate>true</AllowRotate><AllowSelect>true"
      "</AllowSelect><AllowDelete>true</AllowDelete><AllowEdit>true</AllowEdit><Anchors>"
      "<default>false</default><PosXProp>false</PosXProp><PosYProp>false</PosYProp>"
      "<SizeXProp>false</SizeXProp><SizeYProp>false</SizeYProp><LeftLock>false</LeftLock>"
      "<TopLock>false</TopLock><RightLock>true</RightLock><BottomLock>true</BottomLock>"
      "</Anchors><AspectRatio>0</AspectRatio><CurbLeft>0</CurbLeft><CurbTop>0</CurbTop>"
      "<CurbRight>0</CurbRight><CurbBottom>0</CurbBottom><StoredCurbLeft>0</StoredCurbLeft>"
      "<StoredCurbTop>0</StoredCurbTop><StoredCurbRight>0</StoredCurbRight>"
      "<StoredCurbBottom>0</StoredCurbBottom><ConstraintMinHeight>0</ConstraintMinHeight>"
      "<ConstraintMinWidth>0</ConstraintMinWidth><ConstraintMaxHeight>0</ConstraintMaxHeight>"
      "<ConstraintMaxWidth>0</ConstraintMaxWidth><DocAngle>45</DocAngle><DocLeft>10.5"
      "</DocLeft><DocTop>20</DocTop><DocHeight>40.25</DocHeight><DocWidth>30</DocWidth>"
      "<Flipped>false</Flipped><Grouped>false</Grouped><Mirrored>false</Mirrored><Name>Box"
      "</Name><PreserveAspect>false</PreserveAspect><Tag>7</Tag><Visible>true</Visible>"
      "<MasterAlpha>$80</MasterAlpha><CacheDPM>0</CacheDPM><Shape Index=\"1\">"
      "<ClassName>TdtpShape</ClassName><BHandleEdgeColor>$00FFFFFF</BHandleEdgeColor>"
      "<AllowResize>true</AllowResize><AllowMove>true</AllowMove><AllowRotate>true"
      "</AllowRotate><AllowSelect>true</AllowSelect><AllowDelete>true</AllowDelete>"
      "<AllowEdit>true</AllowEdit><Anchors><default>true</default><PosXProp>false</PosXProp>"
      "<PosYProp>false</PosYProp><SizeXProp>false</SizeXProp><SizeYProp>false</SizeYProp>"
      "<LeftLock>true</LeftLock><TopLock>true</TopLock><RightLock>false</RightLock>"
      "<BottomLock>false</BottomLock></Anchors><AspectRatio>0</AspectRatio><CurbLeft>0"
      "</CurbLeft><CurbTop>0</CurbTop><CurbRight>0</CurbRight><CurbBottom>0</CurbBottom>"
      "<StoredCurbLeft>0</StoredCurbLeft><StoredCurbTop>0</StoredCurbTop><StoredCurbRight>0"
      "</StoredCurbRight><StoredCurbBottom>0</StoredCurbBottom><ConstraintMinHeight>0"
      "</ConstraintMinHeight><ConstraintMinWidth>0</ConstraintMinWidth><ConstraintMaxHeight>0"
      "</ConstraintMaxHeight><ConstraintMaxWidth>0</ConstraintMaxWidth><DocAngle>0</DocAngle>"
      "<DocLeft>1</DocLeft><DocTop>2</DocTop><DocHeight>4</DocHeight><DocWidth>3</DocWidth>"
      "<Flipped>false</Flipped><Grouped>false</Grouped><Mirrored>false</Mirrored><Name/>"
      "<PreserveAspect>false</PreserveAspect><Tag>0</Tag><Visible>true</Visible>"
      "<MasterAlpha>$FF</MasterAlpha><CacheDPM>0</CacheDPM></Shape></shape>";
  EXPECT_EQ(text, golden) << text;

  // Saving the reloaded shape must give the same text byte for byte. The getters then look at the
  // object itself, including the child that was built from its nested element.
  xml::TNativeXml doc;
  doc.LoadFromString(text);
  TdtpShape loaded;
  loaded.LoadFromXml(doc.GetRoot());
  EXPECT_EQ(saveElement(loaded), text);
  EXPECT_EQ(loaded.GetMasterAlpha(), 128u);
  EXPECT_EQ(loaded.GetAnchors(), (TShapeAnchors{saRightLock, saBottomLock}));
  ASSERT_EQ(loaded.GetShapeCount(), 1);
  EXPECT_FLOAT_EQ(loaded.GetShapes(0)->GetDocWidth(), 3);
}

TEST(ShapeFiling, MissingAnchorsKeptAndUnknownChildClassIsBaseShape) {
  // The root has no Anchors element and keeps the default set. The child's class is not
  // registered, so it becomes a plain TdtpShape, yet its DocWidth and its own child are still
  // read, and that grandchild gets its registered class back.
  xml::TNativeXml doc;
  doc.LoadFromString(
      "<shape><ClassName>TdtpShape</ClassName><MasterAlpha>$FF</MasterAlpha>"
      "<Shape Index=\"1\"><ClassName>TdtpNoSuchShape</ClassName><DocWidth>12</DocWidth>"
      "<Shape Index=\"1\"><ClassName>TTestPictureShape</ClassName><StreamName>TMP1.vez</StreamName></Shape>"
      "</Shape></shape>");
  TdtpShape shape;
  shape.LoadFromXml(doc.GetRoot());
  EXPECT_EQ(shape.GetAnchors(), (TShapeAnchors{saDefault, saLeftLock, saTopLock}));
  EXPECT_EQ(shape.GetMasterAlpha(), 255u);
  ASSERT_EQ(shape.GetShapeCount(), 1);
  TdtpShape* child = shape.GetShapes(0);
  EXPECT_EQ(child->ClassName(), "TdtpShape");
  EXPECT_FLOAT_EQ(child->GetDocWidth(), 12);
  ASSERT_EQ(child->GetShapeCount(), 1);
  EXPECT_EQ(child->GetShapes(0)->ClassName(), "TTestPictureShape");
  EXPECT_THROW(shape.LoadFromXml(nullptr), EdtpError);
}

TEST(ShapeFiling, BinaryStringFixture) {
  // The string starts with a four-byte stream count. For each stream follow the name's length, the
  // name, the data's length and the data; the XML comes last, behind its own length.
  TdtpShape lone;
  std::string bin = lone.GetAsBinaryString();
  // Without a document: no streams, then the sized XML.
  ASSERT_GE(bin.size(), 8u);
  EXPECT_EQ(bin.substr(0, 4), std::string("\0\0\0\0", 4));
  const std::string xmlText = saveElement(lone);
  const uint32_t n = static_cast<uint32_t>(xmlText.size());
  // The length is spelled out byte by byte, lowest first, so the expected text does not depend on
  // the byte order of the machine. A size of 300 would give 2C 01 00 00.
  const std::string len{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                        static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
  EXPECT_EQ(bin, std::string("\0\0\0\0", 4) + len + xmlText);

  TdtpDocument doc;
  writeStream(doc.GetArchive(), "TMP0000001.vez", "abc");
  auto pic = std::make_unique<TTestPictureShape>();
  pic->FStreamName = "TMP0000001.vez";
  TTestPictureShape* p = pic.get();
  doc.GetCurrentPage()->ShapeAdd(std::move(pic));
  bin = p->GetAsBinaryString();
  // One stream, then 0x0e for the 14 characters of the name, then 3 for "abc": 29 bytes before the
  // XML's length. The sizes given to std::string are needed because the literals contain zero
  // bytes, at which it would otherwise stop.
  const std::string head =
      std::string("\1\0\0\0\x0e\0\0\0", 8) + "TMP0000001.vez" + std::string("\3\0\0\0", 4) + "abc";
  EXPECT_EQ(bin.substr(0, head.size()), head);

  // Into another document: the stream comes along under its name.
  TdtpDocument other;
  auto copy = std::make_unique<TTestPictureShape>();
  TTestPictureShape* c = copy.get();
  // The shape has to be on a page before the string is read, since it reaches the archive that
  // receives the stream through its document.
  other.GetCurrentPage()->ShapeAdd(std::move(copy));
  c->SetAsBinaryString(bin);
  EXPECT_EQ(c->FStreamName, "TMP0000001.vez");
  EXPECT_EQ(readStream(other.GetArchive(), "TMP0000001.vez"), "abc");

  // Damaged strings are refused, not read past their end.
  for (const std::string& bad :
       {std::string("\x05\0\0\0", 4), bin.substr(0, 20), std::string("\0\0\0\0\xff\xff\0\0", 8)})
    EXPECT_THROW(c->SetAsBinaryString(bad), EVistrelError);
}

TEST(ShapeFiling, CreateCopyAndAssign) {
  TdtpShape shape;
  shape.SetDocBounds(1, 2, 3, 4);
  shape.ShapeAdd(makeShape(5, 6, 7, 8));
  int changes = 0;
  shape.OnChange = [&](TdtpShape*) { ++changes; };
  // The copy matches in its filed values and its child but belongs to no parent, so the caller
  // owns it.
  std::unique_ptr<TdtpShape> copy = shape.CreateCopy();
  EXPECT_EQ(saveElement(*copy), saveElement(shape));
  EXPECT_EQ(copy->GetParent(), nullptr);
  TdtpShape target;
  target.Assign(&shape);
  EXPECT_EQ(saveElement(target), saveElement(shape));
  // The handler is not part of the element, so the equal texts above say nothing about it; Assign
  // has to carry it over separately.
  EXPECT_TRUE(static_cast<bool>(target.OnChange));
}

// --- undo ----------------------------------------------------------------------------------------

TEST(Undo, CommandSizeAndValueTexts) {
  // A command's size is the length of the property name plus 4 plus the length of the value: 4 + 4
  // + 4 = 12 here. TrimsToTenMiB counts with the same sum.
  TdtpCommand c(cmdSetProp, 1, "Left", "12.5");
  EXPECT_EQ(c.GetSize(), 12);
  EXPECT_EQ(FontStylesToText(0b1101), "BUS");
  // The letters need not come in the order in which FontStylesToText writes them. Both values
  // share bits 0 and 3 and the letters B and S, which leaves bit 2 for the U above.
  EXPECT_EQ(TextToFontStyles("SB"), 0b1001u);
  EXPECT_EQ(CalendarOptionsToText(0b1000000011), "HolidaysSundaysVertical");
  // The two readers are not interchangeable: TextToBool takes "yes" for true, while TextIsTrue
  // answers false even to "true".
  EXPECT_TRUE(TextToBool("yes"));
  EXPECT_FALSE(TextToBool(""));
  EXPECT_FALSE(TextIsTrue("true"));
}

TEST(Undo, MergeTable) {
  // flagEachTime calls NextUndoNoRepeatedPropertyChange before every change of the row, flagOnce
  // before the first one alone. L sets the left edge and T the top; expected is the number of undo
  // records afterwards.
  struct Case {
    const char* name;
    bool flagEachTime;
    bool flagOnce;
    std::vector<std::pair<const char*, float>> changes;
    int expected;
  };
  // The flag lets the next change join the newest record if that is for the same property. In the
  // third row the first change uses it up with nothing to join, so all three are recorded. In the
  // last row the newest record is for T when L comes again, so the flag does not help.
  const Case cases[] = {
      {"flag before each change merges", true, false, {{"L", 1}, {"L", 2}, {"L", 3}}, 1},
      {"no flag records each", false, false, {{"L", 1}, {"L", 2}, {"L", 3}}, 3},
      {"flag once only covers the first", false, true, {{"L", 1}, {"L", 2}, {"L", 3}}, 3},
      {"other property in between", true, false, {{"L", 1}, {"T", 2}, {"L", 3}}, 3},
  };
  for (const Case& c : cases) {
    TdtpDocument doc;
    TdtpShape* s = doc.GetCurrentPage()->GetShapes(doc.GetCurrentPage()->ShapeAdd(makeShape(0, 0, 10, 10)));
    // Adding the shape was recorded as well, so the list is emptied to count the changes alone.
    doc.UndoClear();
    if (c.flagOnce) s->NextUndoNoRepeatedPropertyChange();
    for (const auto& [prop, v] : c.changes) {
      if (c.flagEachTime) s->NextUndoNoRepeatedPropertyChange();
      if (std::string(prop) == "L")
        s->SetDocLeft(v);
      else
        s->SetDocTop(v);
    }
    EXPECT_EQ(doc.GetUndoCount(), c.expected) << c.name;
    doc.Undo();
    // A merged record holds the value from before the first change, so one undo goes from 3
    // straight back to 0 and not to 2.
    if (c.expected == 1) {
      EXPECT_FLOAT_EQ(s->GetDocLeft(), 0) << c.name;
    }
  }
}

TEST(Undo, EqualValueDroppedAndRedoListRules) {
  TdtpDocument doc;
  TdtpPage* page = doc.GetCurrentPage();
  TdtpShape* s = page->GetShapes(page->ShapeAdd(makeShape(0, 0, 10, 10)));
  doc.UndoClear();
  // Both commands name the same shape, property and value, so the second would restore nothing new
  // and is dropped, although no merge flag was set.
  doc.UndoAdd(std::make_unique<TdtpCommand>(cmdSetProp, s->GetSessionRef(), "DocLeft", "0"));
  doc.UndoAdd(std::make_unique<TdtpCommand>(cmdSetProp, s->GetSessionRef(), "DocLeft", "0"));
  EXPECT_EQ(doc.GetUndoCount(), 1);
  doc.UndoClear();
  // The records hold the old values 0 and 1. Two undos bring the left edge back to 0 and leave two
  // redos; one redo moves it to 1 and leaves the other.
  s->SetDocLeft(1);
  s->SetDocLeft(2);
  doc.Undo();
  doc.Undo();
  EXPECT_FLOAT_EQ(s->GetDocLeft(), 0);
  EXPECT_EQ(doc.GetRedoCount(), 2);
  doc.Redo();
  EXPECT_FLOAT_EQ(s->GetDocLeft(), 1);
  EXPECT_EQ(doc.GetRedoCount(), 1);  // the rest survives a redo
  // With a redo list a repeated change is recorded, not merged.
  const int before = doc.GetUndoCount();
  // The newest undo record is for DocLeft too, so with an empty redo list this flagged change
  // would have been merged.
  s->NextUndoNoRepeatedPropertyChange();
  s->SetDocLeft(5);
  EXPECT_EQ(doc.GetUndoCount(), before + 1);
  EXPECT_EQ(doc.GetRedoCount(), 0);  // a new change empties it
  // Turning undo off leaves no records behind, and the Undo below has nothing to do, so the value
  // stays at 9.
  doc.SetUndoEnabled(false);
  s->SetDocLeft(9);
  EXPECT_EQ(doc.GetUndoCount(), 0);
  doc.Undo();
  EXPECT_FLOAT_EQ(s->GetDocLeft(), 9);
}

TEST(Undo, StepOfThreeUndoneAndRedoneByOneCall) {
  TdtpDocument doc;
  TdtpPage* page = doc.GetCurrentPage();
  TdtpShape* s = page->GetShapes(page->ShapeAdd(makeShape(0, 0, 10, 10)));
  doc.UndoClear();
  {
    // The step lasts as long as the guard, so the inner braces matter: it has to end before the
    // records are counted and undone.
    TdtpDocument::TUndoGuard step(doc);
    s->SetDocLeft(5);
    s->SetDocAngle(30);
    s->SetMasterAlpha(100);
  }
  EXPECT_EQ(doc.GetUndoCount(), 3);
  // The first record does not include its predecessor and so marks where the step begins; the last
  // one does, so a single Undo runs back through all three. Each record stores the value from
  // before its change, hence 255 and not 100.
  EXPECT_FALSE(doc.GetUndos(0)->GetIncludePrev());
  EXPECT_TRUE(doc.GetUndos(2)->GetIncludePrev());
  EXPECT_EQ(doc.GetUndos(2)->GetValue(), "255");
  doc.Undo();
  EXPECT_FLOAT_EQ(s->GetDocLeft(), 0);
  EXPECT_FLOAT_EQ(s->GetDocAngle(), 0);
  EXPECT_EQ(s->GetMasterAlpha(), 255u);
  EXPECT_EQ(doc.GetUndoCount(), 0);
  EXPECT_EQ(doc.GetRedoCount(), 3);
  doc.Redo();
  EXPECT_FLOAT_EQ(s->GetDocLeft(), 5);
  EXPECT_FLOAT_EQ(s->GetDocAngle(), 30);
  EXPECT_EQ(s->GetMasterAlpha(), 100u);
  EXPECT_EQ(doc.GetRedoCount(), 0);
  // Names are matched without regard to case.
  s->SetPropertyByName("docleft", "7.5");
  EXPECT_FLOAT_EQ(s->GetDocLeft(), 7.5f);
  // Ending a step that was not begun raises an assertion as well as the exception. The catcher has
  // to be in place before the call so that the assertion is counted here.
  rtl::TSafeAssertCatcher catcher;
  EXPECT_THROW(doc.EndUndo(), EdtpError);
  EXPECT_EQ(catcher.Count(), 1);
}

TEST(Undo, TrimsToTenMiB) {
  TdtpDocument doc;
  doc.UndoClear();
  // Three values of 4 MiB come to more than 10 MiB, so the oldest record, ref 1, goes and ref 2
  // becomes the first. What stays is 2 * (1 + 4 + 4194304) = 8388618 bytes. Each command has its
  // own ref, so none is taken for a repeat.
  const std::string big(4 * 1024 * 1024, 'x');
  for (int i = 0; i < 3; ++i) doc.UndoAdd(std::make_unique<TdtpCommand>(cmdSetProp, i + 1, "P", big));
  EXPECT_EQ(doc.GetUndoCount(), 2);
  EXPECT_EQ(doc.GetUndos(0)->GetRef(), 2);
  EXPECT_EQ(doc.GetUndoSize(), 2 * (1 + 4 + static_cast<int64_t>(big.size())));
  // The value alone is one byte more than 10 * 1024 * 1024. Even the newest record is not spared,
  // and the list ends up empty.
  doc.UndoAdd(std::make_unique<TdtpCommand>(cmdSetProp, 9, "P", std::string(10485761, 'y')));
  EXPECT_EQ(doc.GetUndoCount(), 0);
  EXPECT_EQ(doc.GetUndoSize(), 0);
}

TEST(Undo, DeleteGroupUndoRedo) {
  test::FakeHost host;
  TdtpDocument doc;
  doc.SetHost(&host);
  TdtpPage* page = doc.GetCurrentPage();
  page->ShapeAdd(makeShape(0, 0, 5, 5));
  auto group = makeShape(10, 10, 50, 50);
  group->ShapeAdd(makeShape(1, 1, 2, 2));
  group->ShapeAdd(makeShape(3, 3, 4, 4));
  TdtpShape* g = group.get();
  page->ShapeAdd(std::move(group));
  // Read before the delete, because g is not used after it: the restored group is looked up on the
  // page and compared by this number. Commands name their shape by its ref, so the group must come
  // back with the same one.
  const int32_t ref = g->GetSessionRef();
  doc.UndoClear();
  page->ShapeDelete(1);
  ASSERT_EQ(doc.GetUndoCount(), 1);
  doc.Undo();
  ASSERT_EQ(page->GetShapeCount(), 2);
  TdtpShape* back = page->GetShapes(1);
  EXPECT_EQ(back->GetSessionRef(), ref);
  EXPECT_EQ(back->GetShapeCount(), 2);
  // Only the page's delete of the restored child is on the redo list.
  ASSERT_EQ(doc.GetRedoCount(), 1);
  EXPECT_EQ(doc.GetRedos(0)->GetRef(), page->GetSessionRef());
  // Delete and restore run a second time to show that the ref and the position also survive a
  // redo.
  doc.Redo();
  EXPECT_EQ(page->GetShapeCount(), 1);
  doc.Undo();
  EXPECT_EQ(page->GetShapes(1)->GetSessionRef(), ref);
  EXPECT_TRUE(host.dialogs.empty());
  // A command naming nobody is reported.
  doc.UndoAdd(std::make_unique<TdtpCommand>(cmdSetProp, 9999, "DocLeft", "1"));
  doc.Undo();
  // The failure reaches the user through the host's dialog and not as an exception. The list was
  // checked to be empty just before, so this dialog comes from the unknown ref 9999.
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0], "Unable to execute Undo");
}

TEST(Undo, SharedArchiveStreamSurvivesDeletingOneUser) {
  TdtpDocument doc;
  TdtpPage* page = doc.GetCurrentPage();
  writeStream(doc.GetArchive(), "TMP0000042.vez", "pixels");
  for (int i = 0; i < 2; ++i) {
    auto pic = std::make_unique<TTestPictureShape>();
    pic->FStreamName = "TMP0000042.vez";
    page->ShapeAdd(std::move(pic));
  }
  // Both deletes use index 0, since the second shape moves up after the first. The stream may go
  // with the last shape that reports its name, not with the first.
  page->ShapeDelete(0);
  EXPECT_TRUE(doc.GetArchive().StreamExists("TMP0000042.vez"));
  page->ShapeDelete(0);
  EXPECT_FALSE(doc.GetArchive().StreamExists("TMP0000042.vez"));
  doc.Undo();  // the record carries the bytes back
  EXPECT_EQ(readStream(doc.GetArchive(), "TMP0000042.vez"), "pixels");
}

// --- archive -------------------------------------------------------------------------------------

void fillPages(TdtpDocument& doc, int pages) {
  // Page i gets one shape named after its index from zero, while the streams count from one: shape
  // S0 ends up in Page0001.xml.
  doc.SetPageCount(pages);
  for (int i = 0; i < pages; ++i) {
    TdtpPage* page = doc.GetPages(i);
    auto s = makeShape(static_cast<float>(i), 0, 10, 10);
    s->SetName("S" + std::to_string(i));
    page->ShapeAdd(std::move(s));
  }
}

TEST(Archive, ThreePageRoundTrip) {
  TdtpDocument doc;
  fillPages(doc, 3);
  doc.SetPageShadowColor(0x80102030);
  rtl::TMemoryStream file;
  doc.SaveToStream(file);
  EXPECT_EQ(streamNames(doc.GetArchive()),
            (std::vector<std::string>{"Index.xml", "Page0001.xml", "Page0002.xml", "Page0003.xml"}));
  const std::string index = readStream(doc.GetArchive(), "Index.xml");
  EXPECT_NE(index.find("<PageShadowColor>$80102030</PageShadowColor>"), std::string::npos);

  TdtpDocument loaded;
  file.SetPosition(0);
  loaded.LoadFromStream(file);
  ASSERT_EQ(loaded.GetPageCount(), 3);
  // Opening reads the first page alone; the others are read when they become current. That is why
  // the shape of the third page is checked after the switch.
  EXPECT_TRUE(loaded.GetPages(0)->GetIsLoaded());
  EXPECT_FALSE(loaded.GetPages(1)->GetIsLoaded());
  EXPECT_FALSE(loaded.GetPages(2)->GetIsLoaded());
  EXPECT_EQ(loaded.GetPageShadowColor(), 0x80102030u);
  EXPECT_FALSE(loaded.GetModified());
  EXPECT_FALSE(loaded.GetIsLoading());
  loaded.SetCurrentPageIndex(2);
  ASSERT_EQ(loaded.GetPages(2)->GetShapeCount(), 1);
  EXPECT_EQ(loaded.GetPages(2)->GetShapes(0)->GetName(), "S2");
  // Reading never records undo: undo after visiting a page must not delete its shapes.
  EXPECT_EQ(loaded.GetUndoCount(), 0);
  EXPECT_EQ(loaded.GetRedoCount(), 0);
}

TEST(Archive, PageCountScan) {
  struct Case {
    std::vector<std::string> pages;
    int32_t count;
  };
  // The count is the highest page number found, not the number of streams: pages 1 and 3 give 3.
  // The name must start with "Page" in that case and have four digits, so page0005, Page12 and
  // PageABCD do not count. The extension is not looked at, so Page0004.bak makes it 4.
  const Case cases[] = {
      {{}, 0},
      {{"Page0001.xml"}, 1},
      {{"Page0001.xml", "Page0003.xml"}, 3},
      {{"Page0002.xml"}, 2},  // no first page stream: it opens empty
      {{"page0005.xml"}, 0},
      {{"Page12.xml"}, 0},
      {{"Page0001.xml", "PageABCD.xml", "Page0004.bak"}, 4},
  };
  std::string indexText;
  {
    // The index comes from a scratch document and is the same for every row, so the differing
    // counts can come from the stream names alone. It has to hold real XML, as an empty index is
    // refused.
    TdtpDocument d;
    std::unique_ptr<xml::TNativeXml> x = NewXmlDocument("Document");
    d.WriteDocumentXml(x->GetRoot());
    indexText = x->SaveToString();
  }
  std::string pageText;
  {
    TdtpPage page;
    page.ShapeAdd(makeShape(1, 1, 1, 1));
    std::unique_ptr<xml::TNativeXml> x = NewXmlDocument("Page");
    page.SaveToXml(x->GetRoot());
    pageText = x->SaveToString();
  }
  for (const Case& c : cases) {
    TsdStorage storage;
    writeStream(storage, "Index.xml", indexText);
    for (const std::string& name : c.pages) writeStream(storage, name, pageText);
    rtl::TMemoryStream file;
    storage.SaveToStream(file);
    file.SetPosition(0);
    TdtpDocument doc;
    doc.LoadFromStream(file);
    EXPECT_EQ(doc.GetPageCount(), c.count) << (c.pages.empty() ? "" : c.pages[0]);
    for (int32_t i = 0; i < doc.GetPageCount(); ++i) {
      // Numbers without a stream, such as page 2 between 1 and 3, must also open and count as
      // loaded.
      doc.SetCurrentPageIndex(i);
      EXPECT_TRUE(doc.GetPages(i)->GetIsLoaded());
    }
  }
}

// Each page costs memory and time to open, so an archive that names more pages than a document can
// hold is damaged; it fails the way a missing index does, before any page is made.
TEST(Archive, PageCountBeyondTheLimitIsRefused) {
  std::string indexText;
  {
    TdtpDocument d;
    std::unique_ptr<xml::TNativeXml> x = NewXmlDocument("Document");
    d.WriteDocumentXml(x->GetRoot());
    indexText = x->SaveToString();
  }
  struct Case {
    const char* page;
    int32_t count;  // -1: refused
  };
  // The rows sit on both sides of the limit of 1000. The first one shows that opening an archive
  // is not bound by the lower limit that makes SetPageCount(26) throw in
  // SwitchEventsCopyMoveAndCount.
  const Case cases[] = {{"Page0026.xml", 26}, {"Page1000.xml", 1000}, {"Page1001.xml", -1}, {"Page9999.xml", -1}};
  for (const Case& c : cases) {
    TsdStorage storage;
    writeStream(storage, "Index.xml", indexText);
    writeStream(storage, "Page0001.xml", "");
    writeStream(storage, c.page, "");
    rtl::TMemoryStream file;
    storage.SaveToStream(file);
    file.SetPosition(0);
    TdtpDocument doc;
    std::string error;
    try {
      doc.LoadFromStream(file);
    } catch (const EdtpError& e) {
      error = e.what();
    }
    if (c.count >= 0) {
      EXPECT_EQ(error, "") << c.page;
      EXPECT_EQ(doc.GetPageCount(), c.count) << c.page;
      continue;
    }
    // The page number is cut out of the row's name: characters 4 to 7 of "Page1001.xml" give 1001.
    EXPECT_EQ(error, rtl::Format("Damaged archive: it names page %d, a document holds at most 1000 pages",
                                 std::stoi(std::string(c.page).substr(4, 4))));
    EXPECT_EQ(doc.GetPageCount(), 0) << c.page;
    EXPECT_TRUE(doc.GetArchive().StreamExists(c.page));  // the container still holds the archive
    EXPECT_FALSE(doc.GetIsLoading());
    EXPECT_FALSE(doc.IsWorking());
  }
}

// A save into a file worked on that fails half-way leaves the file with its old pages; the next
// save that succeeds brings all of them in.
TEST(Archive, DirectSaveThatFailsKeepsTheOldFile) {
  class FailingDocument : public TdtpDocument {
   public:
    // Number of stream writes to let through before one fails; a negative value lets all of them
    // through.
    int failAt = -1;

   protected:
    void WriteArchiveStream(const std::string& name, rtl::TStream& stream) override {
      // The counter is compared first and then lowered. Starting from 3, the writes see 3, 2 and 1
      // and pass, and the fourth sees 0 and throws. That leaves -1, so a repeated save runs
      // through without a reset.
      if (failAt-- == 0) throw EdtpError("disk full");
      TdtpDocument::WriteArchiveStream(name, stream);
    }
  };
  test::TempDir dir;
  const std::string file = dir.file("direct.vsl");
  {
    TdtpDocument doc;
    fillPages(doc, 4);
    doc.SaveToFile(file);
  }
  // Opens the file in a fresh document, so the answer comes from the disk and not from the
  // document being saved. Every page is made current first, because its shapes are read only then.
  auto names = [&](const std::string& fileName) {
    TdtpDocument doc;
    doc.LoadFromFile(fileName);
    std::string out;
    for (int32_t i = 0; i < doc.GetPageCount(); ++i) {
      doc.SetCurrentPageIndex(i);
      out += doc.GetPages(i)->GetShapes(0)->GetName() + " ";
    }
    return out;
  };
  ASSERT_EQ(names(file), "S0 S1 S2 S3 ");
  FailingDocument doc;
  // Set before loading, so that the document is already in direct mode when it opens the file.
  doc.SetArchiveDirect(true);
  doc.LoadFromFile(file);
  for (int32_t i = 0; i < 4; ++i) {
    doc.SetCurrentPageIndex(i);
    doc.GetPages(i)->GetShapes(0)->SetName("N" + std::to_string(i));
  }
  doc.failAt = 3;  // the index and two pages go in, the third page fails
  EXPECT_THROW(doc.SaveToFile(file), EdtpError);
  EXPECT_EQ(names(file), "S0 S1 S2 S3 ");
  // All four new names must arrive, including those of the two pages that went in before the
  // failure, so the failed save may not have marked them as done.
  doc.SaveToFile(file);
  EXPECT_EQ(names(file), "N0 N1 N2 N3 ");
}

TEST(Archive, ErrorsAndNestedLoadingFlag) {
  TsdStorage storage;
  // The stream exists but is empty, which counts as having no index.
  writeStream(storage, "Index.xml", "");
  rtl::TMemoryStream file;
  storage.SaveToStream(file);
  file.SetPosition(0);
  TdtpDocument doc;
  try {
    doc.LoadFromStream(file);
    FAIL();
  } catch (const EdtpError& e) {
    EXPECT_STREQ(e.what(), "No index found in archive");
  }
  // Both states have to be reset when the load throws, as the same document loads a good archive
  // next.
  EXPECT_FALSE(doc.GetIsLoading());
  EXPECT_FALSE(doc.IsWorking());

  TdtpDocument src;
  fillPages(src, 3);
  rtl::TMemoryStream good;
  src.SaveToStream(good);
  good.SetPosition(0);
  std::vector<bool> loadingSeen;
  std::vector<std::string> progress;
  // The fraction tells what is finished before the page named by count: page 2 of 3 reports 1/3 =
  // 0.333. A last call repeats 3/3 with 1.000, which makes four calls for three pages.
  doc.OnProgress = [&](TdtpDocument* d, TdtpProgressType, int32_t count, int32_t total, float fraction) {
    loadingSeen.push_back(d->GetIsLoading());
    progress.push_back(rtl::Format("%d/%d %.3f", count, total, fraction));
  };
  doc.LoadFromStream(good);
  // Reading the first page inside the load left the flag set for the rest of it.
  EXPECT_EQ(loadingSeen, (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(progress, (std::vector<std::string>{"1/3 0.000", "2/3 0.333", "3/3 0.667", "3/3 1.000"}));
  EXPECT_FALSE(doc.GetIsLoading());
}

TEST(Archive, IncrementalSaveWritesOnlyTheIndex) {
  SpyDocument doc;
  fillPages(doc, 3);
  rtl::TMemoryStream first;
  doc.SaveToStream(first);
  EXPECT_EQ(doc.written,
            (std::vector<std::string>{"Index.xml", "Page0001.xml", "Page0002.xml", "Page0003.xml"}));
  // Clears the change flags left by building the pages; the next save then has no page to write,
  // but still writes the index.
  doc.SetModified(false);
  doc.written.clear();
  rtl::TMemoryStream second;
  doc.SaveToStream(second);
  EXPECT_EQ(doc.written, (std::vector<std::string>{"Index.xml"}));
  doc.SetFontEmbedding(true);
  doc.written.clear();
  doc.SaveToStream(second);
  EXPECT_EQ(doc.written, (std::vector<std::string>{"Index.xml", "Fonts.dat"}));
  // The size 9 is needed because the text contains zero bytes. The stream is written even though
  // no shape here carries text.
  EXPECT_EQ(readStream(doc.GetArchive(), "Fonts.dat"), std::string("FNT\0\1\0\0\0\0", 9));
  doc.SetFontEmbedding(false);
  // One changed shape marks its own page alone. Index 1 is the second page, hence Page0002.xml.
  doc.GetPages(1)->GetShapes(0)->SetDocLeft(50);
  doc.written.clear();
  doc.SaveToStream(second);
  EXPECT_EQ(doc.written, (std::vector<std::string>{"Index.xml", "Page0002.xml"}));

  // A page flagged before it was ever read is read before it is rewritten.
  SpyDocument loaded;
  second.SetPosition(0);
  loaded.LoadFromStream(second);
  loaded.SetThumbnailWidth(100);
  rtl::TMemoryStream third;
  loaded.SaveToStream(third);
  loaded.SetCurrentPageIndex(2);
  EXPECT_EQ(loaded.GetPages(2)->GetShapeCount(), 1);
}

TEST(Archive, XmllintAcceptsIndexAndPage) {
  // The tool is not present on every machine, so its absence skips the test and does not fail it.
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint missing";
  TdtpDocument doc;
  fillPages(doc, 1);
  rtl::TMemoryStream file;
  doc.SaveToStream(file);
  test::TempDir dir;
  for (const char* name : {"Index.xml", "Page0001.xml"}) {
    const std::string text = readStream(doc.GetArchive(), name);
    const std::string path = dir.file(name);
    test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0) << name;
  }
}

// --- pages ---------------------------------------------------------------------------------------

std::string pageTag(TdtpDocument& doc, int32_t number) {
  // Page numbers count from one and are padded to four digits, so 1 becomes Page0001.xml. A
  // missing stream gives "-", which keeps it apart from an empty one.
  const std::string name = rtl::Format("Page%.4d.xml", number);
  if (!doc.GetArchive().StreamExists(name)) return "-";
  return readStream(doc.GetArchive(), name);
}

TEST(Pages, RenameSequences) {
  TdtpDocument doc;
  doc.SetPageCount(3);
  // The streams hold short marks in place of page XML. Each mark shows where the content of an
  // original page went after the streams were renamed; thumbnails have to move along with their
  // pages.
  for (int n = 1; n <= 3; ++n) {
    writeStream(doc.GetArchive(), rtl::Format("Page%.4d.xml", n), "p" + std::to_string(n));
    writeStream(doc.GetArchive(), rtl::Format("Thumb%.4d.bmp", n), "t" + std::to_string(n));
  }
  TdtpPage* third = doc.GetPages(2);
  doc.SetCurrentPageIndex(2);
  std::vector<TdtpPage*> events;
  doc.OnPageChanged = [&](TdtpDocument*, TdtpPage* p) { events.push_back(p); };
  doc.PageDelete(1);
  // The pages from the deleted position on, then the current page (same object, new index).
  EXPECT_EQ(events, (std::vector<TdtpPage*>{third, third}));
  doc.OnPageChanged = nullptr;
  EXPECT_EQ(pageTag(doc, 1), "p1");
  EXPECT_EQ(pageTag(doc, 2), "p3");
  EXPECT_EQ(pageTag(doc, 3), "-");
  EXPECT_EQ(readStream(doc.GetArchive(), "Thumb0002.bmp"), "t3");
  EXPECT_EQ(doc.GetCurrentPage(), third);
  EXPECT_EQ(doc.GetCurrentPageIndex(), 1);

  // p3 has to leave Page0002 before p1 takes that name, or one of them would be lost. The inserted
  // page becomes current and has no stream yet.
  doc.PageInsert(0, nullptr);
  EXPECT_EQ(pageTag(doc, 1), "-");
  EXPECT_EQ(pageTag(doc, 2), "p1");
  EXPECT_EQ(pageTag(doc, 3), "p3");
  EXPECT_EQ(doc.GetCurrentPageIndex(), 0);
  EXPECT_THROW(doc.PageInsert(5, nullptr), EdtpError);

  // Deleting the current last page makes the one before it current, fully switched.
  doc.SetCurrentPageIndex(2);
  doc.PageDelete(2);
  EXPECT_EQ(doc.GetCurrentPageIndex(), 1);
  EXPECT_TRUE(static_cast<bool>(doc.GetCurrentPage()->OnResize));
  EXPECT_EQ(pageTag(doc, 3), "-");
}

TEST(Pages, SwitchEventsCopyMoveAndCount) {
  TdtpDocument doc;
  doc.SetPageCount(2);
  std::vector<TdtpPage*> events;
  doc.OnPageChanged = [&](TdtpDocument*, TdtpPage* p) { events.push_back(p); };
  TdtpPage* p0 = doc.GetPages(0);
  TdtpPage* p1 = doc.GetPages(1);
  doc.SetCurrentPageIndex(1);
  // A switch reports the page being left and then the page entered. Setting the index that is
  // already current reports that page once.
  EXPECT_EQ(events, (std::vector<TdtpPage*>{p0, p1}));
  events.clear();
  doc.SetCurrentPageIndex(1);
  EXPECT_EQ(events, (std::vector<TdtpPage*>{p1}));
  EXPECT_FALSE(static_cast<bool>(p0->OnResize));
  EXPECT_TRUE(static_cast<bool>(p1->OnResize));

  // The dropped page was the current one, so p1 must not be used from here on.
  doc.SetPageCount(1);
  p0->ShapeAdd(makeShape(1, 2, 3, 4));
  doc.PageCopy(0, 0);
  ASSERT_EQ(doc.GetPageCount(), 2);
  EXPECT_EQ(doc.GetPages(0), p0);
  EXPECT_EQ(doc.GetPages(1)->GetShapeCount(), 1);

  doc.SetPageCount(3);
  TdtpPage* first = doc.GetPages(0);
  // A target past the end is cut to the last position, here 2 of three pages.
  doc.PageMove(0, 5);
  EXPECT_EQ(doc.GetPages(2), first);

  // The caller now owns the page. An index that does not exist gives null, whereas PageInsert
  // throws for a bad position.
  std::unique_ptr<TdtpPage> taken = doc.PageExtract(2);
  EXPECT_EQ(taken.get(), first);
  // It was current: it keeps no handler of the control, and the new current page is entered fully.
  EXPECT_FALSE(static_cast<bool>(taken->OnResize));
  ASSERT_EQ(doc.GetCurrentPageIndex(), 1);
  EXPECT_TRUE(static_cast<bool>(doc.GetCurrentPage()->OnResize));
  EXPECT_EQ(doc.PageExtract(7), nullptr);

  try {
    // The refusal must come before any page is made or removed: the count is still 2 afterwards.
    // Zero is allowed and leaves no current page.
    doc.SetPageCount(26);
    FAIL();
  } catch (const EdtpError& e) {
    EXPECT_STREQ(e.what(), "Invalid page count");
  }
  EXPECT_EQ(doc.GetPageCount(), 2);
  doc.SetPageCount(0);
  EXPECT_EQ(doc.GetCurrentPage(), nullptr);
}

TEST(Pages, CopyOfUnreadPageKeepsItsShapes) {
  TdtpDocument src;
  fillPages(src, 2);
  rtl::TMemoryStream file;
  src.SaveToStream(file);
  file.SetPosition(0);
  TdtpDocument doc;
  doc.LoadFromStream(file);
  ASSERT_FALSE(doc.GetPages(1)->GetIsLoaded());
  // The source page has not been read yet, so copying has to read it first or the copy would be
  // empty. That reading must leave no undo record, and the copy lands right behind its source, at
  // index 2.
  doc.PageCopy(1, 1);
  ASSERT_EQ(doc.GetPageCount(), 3);
  EXPECT_EQ(doc.GetPages(2)->GetShapeCount(), 1);
  EXPECT_EQ(doc.GetUndoCount(), 0);
}

}  // namespace
}  // namespace vistrel
