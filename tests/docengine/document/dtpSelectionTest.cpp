// test-label: view
// The document control's selection, clipboard, alignment, stacking order and grouping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpGroupShape.h"
#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpShape.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/xml/NativeXml.h"
#include "tests/docengine/ShapeTestHelpers.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

// A shape with one picture stream in the archive, named in its element as picture shapes do.
class TSelTestPictureShape : public TdtpShape {
  VISTREL_SHAPE_CLASS();

 public:
  // Name of the archive stream with the picture's bytes. Empty means the shape has no stream. It
  // is saved inside the shape's element, so it survives copying, and a paste may change it to a
  // new name.
  std::string FStreamName;
  // Reporting the stream here is what makes a copied shape carry its bytes: the binary string of
  // such a shape starts with the listed names and their data, ahead of the element.
  void AddArchiveResourceNames(std::vector<std::string>& names) override {
    if (!FStreamName.empty()) names.push_back(FStreamName);
    TdtpShape::AddArchiveResourceNames(names);
  }
  void SaveToXml(xml::TXmlNode* node) override {
    TdtpShape::SaveToXml(node);
    if (node) node->NodeFindOrCreate("Picture")->WriteString("ArchiveName", FStreamName);
  }
  // Reads the base part first and the stream name second; the optional FailToLoad flag is looked
  // at last.
  void LoadFromXml(xml::TXmlNode* node) override {
    TdtpShape::LoadFromXml(node);
    if (xml::TXmlNode* picture = node->NodeByName("Picture"))
      FStreamName = picture->ReadString("ArchiveName");
    // Lets a test make loading fail late, when the base part and the stream name are already read,
    // so the caller has a half-made shape to clean up.
    if (node->ReadBool("FailToLoad")) throw EdtpError("cannot load");
  }
};
// Pasting creates shapes from the ClassName text, so the class must be registered by name. Without
// that a pasted picture would come back as a base shape, and the tests' casts to this class would
// be wrong.
VISTREL_SHAPE_CLASS_IMPL(TSelTestPictureShape, TdtpShape)
const bool pictureShapeRegistered = test::RegisterShapeClassAfterKit(TSelTestPictureShape::StaticClass());

using test::box;
using test::errorOf;

// The names of the current page's shapes, bottom first.
std::string order(const TdtpDocument& doc) {
  // Shapes in these tests mostly have one-letter names, so a character's place in the result is
  // the shape's index: "aBC" means a at index 0 and C on top at index 2. A shape without a name
  // adds nothing.
  std::string s;
  for (int32_t i = 0; i < doc.GetShapeCount(); ++i) s += doc.GetShapes(i)->GetName();
  return s;
}

// Shapes named by the letters of pattern; capitals are selected.
void fill(TdtpDocument& doc, const std::string& pattern) {
  // Shapes are 5 wide and stand 10 apart, so they never overlap: "aBC" puts a at 0, B at 10 and C
  // at 20.
  float x = 0;
  for (char c : pattern) {
    TdtpShape* s = doc.GetShapes(doc.ShapeAdd(box(x, 0, 5, 5, std::string(1, c))));
    // The cast matters because std::isupper is undefined for negative values, which a plain char
    // may hold. Selection is set for lower-case letters too, so it does not depend on what
    // ShapeAdd leaves behind.
    s->SetSelected(std::isupper(static_cast<unsigned char>(c)) != 0);
    x += 10;
  }
}

// Stores text as the whole content of the stream. The length is passed explicitly, so zero bytes
// inside text are kept.
void writeStream(TsdStorage& storage, const std::string& name, const std::string& text) {
  rtl::TBorrowedMemoryStream s(text.data(), static_cast<int64_t>(text.size()));
  storage.StreamWrite(name, s);
}

// Returns "-" for a stream that does not exist, which keeps it apart from an empty stream, whose
// result is "".
std::string readStream(TsdStorage& storage, const std::string& name) {
  if (!storage.StreamExists(name)) return "-";
  rtl::TMemoryStream s;
  storage.StreamRead(name, s);
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

// Every stream of the archive with its bytes, to see that nothing changed.
std::vector<std::string> archiveDump(TsdStorage& storage) {
  std::vector<std::string> all;
  for (int32_t i = 0; i < storage.GetStreamCount(); ++i) {
    const std::string name = storage.GetStreamNames(i);
    all.push_back(name + "=" + readStream(storage, name));
  }
  // Sorted so that two dumps compare equal whenever the names and bytes match, even if the archive
  // lists its streams in another order.
  std::sort(all.begin(), all.end());
  return all;
}

// Adds a picture shape and returns a plain pointer to it. The document owns the shape, so the
// pointer is good only while the shape stays there.
TSelTestPictureShape* addPicture(TdtpDocument& doc, const std::string& stream, const std::string& bytes,
                                 float left = 10) {
  // With empty bytes no stream is written, which gives a shape that names a stream the archive
  // lacks.
  if (!bytes.empty()) writeStream(doc.GetArchive(), stream, bytes);
  auto pic = std::make_unique<TSelTestPictureShape>();
  pic->FStreamName = stream;
  pic->SetDocBounds(left, 10, 20, 20);
  // Must be taken before the move below, since the unique_ptr is null afterwards.
  auto* p = pic.get();
  doc.ShapeAdd(std::move(pic));
  return p;
}

// A "Selection" text holding one shape whose Base64 value is base64.
std::string selectionWith(const std::string& base64, const std::string& className = "TdtpShape") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Selection><shape><ClassName>" + className +
         "</ClassName>" + base64 + "</shape></Selection>";
}

// Writes v as four bytes, lowest first, the way the binary string stores counts and lengths: 14
// becomes 0E 00 00 00 and -6 becomes FA FF FF FF. Shifting the unsigned value keeps negative
// numbers well defined.
std::string le32(int32_t v) {
  std::string s(4, '\0');
  for (int k = 0; k < 4; ++k)
    s[static_cast<size_t>(k)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
  return s;
}

std::string b64(const std::string& bytes) { return xml::EncodeBase64(bytes.data(), bytes.size()); }

// --- the "Selection" text ------------------------------------------------------------------------------

TEST(Selection, TextFormatAndRoundTrip) {
  TdtpDocument doc;
  // Only B and C are capitals, so the text must hold exactly the shapes at indexes 1 and 2, in
  // that order.
  fill(doc, "aBC");
  const std::string text = doc.SelectionToXmlString();
  // rfind with position 0 can match only at the start, so a result of 0 means the text begins with
  // exactly this prefix, line breaks and tab included.
  ASSERT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Selection>\r\n\t<shape>", 0), 0u);
  xml::TNativeXml parsed;
  parsed.LoadFromString(text);
  const auto shapes = parsed.GetRoot()->NodesByName("shape");
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0]->ReadString("ClassName"), "TdtpShape");
  EXPECT_EQ(shapes[0]->GetBinaryString(), doc.GetShapes(1)->GetAsBinaryString());
  EXPECT_EQ(shapes[1]->GetBinaryString(), doc.GetShapes(2)->GetAsBinaryString());

  // An outside parser checks the text only where xmllint is installed; elsewhere this part is
  // skipped without failing.
  if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
    test::TempDir dir;
    const std::string path = dir.file("selection.xml");
    test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
  }

  doc.ClearSelection();
  // No selection gives an empty string, not a Selection element without children.
  EXPECT_EQ(doc.SelectionToXmlString(), "");
  // The result is the number of shapes added. They go on top of the stack and become the
  // selection, and they keep their copied positions: the second C, at index 4, is still at 20. The
  // shift that avoids covering the original belongs to Paste.
  EXPECT_EQ(doc.SelectionFromXmlString(text), 2);
  EXPECT_EQ(order(doc), "aBCBC");
  EXPECT_EQ(doc.GetSelectionCount(), 2);
  EXPECT_FLOAT_EQ(doc.GetShapes(4)->GetDocLeft(), 20);
  // An unknown class comes back as a base shape.
  doc.ClearSelection();
  doc.GetShapes(0)->SetSelected(true);
  std::string unknown = doc.SelectionToXmlString();
  // Replaces the first match only, which is the readable ClassName beside the value. The binary
  // string is Base64 and stays as it was, so the outer name alone drives this case.
  unknown.replace(unknown.find("TdtpShape"), 9, "TdtpNoSuchShape");
  EXPECT_EQ(doc.SelectionFromXmlString(unknown), 1);
  EXPECT_EQ(doc.GetShapes(5)->ClassName(), "TdtpShape");
  EXPECT_EQ(doc.GetShapes(5)->GetName(), "a");
}

TEST(Selection, HasClipboardData) {
  TdtpDocument doc;
  doc.SetUseClipboard(true);
  struct Case {
    std::string text;
    bool expected;
  };
  // The test is an exact match of the first five characters. A bare "<?xml" passes although it is
  // no document, while a leading blank or other letter case fails.
  for (const Case& c : std::vector<Case>{{"<?xml version=\"1.0\"?><a/>", true},
                                         {"<?xml", true},
                                         {" <?xml version=\"1.0\"?>", false},
                                         {"<?xm", false},
                                         {"<?XML", false},
                                         {"", false}}) {
    vcl::Clipboard().SetAsText(c.text);
    EXPECT_EQ(doc.HasClipboardData(), c.expected) << "[" << c.text << "]";
  }
  // From here the internal clipboard is the one asked. It is still empty, so the answer is no
  // until Copy fills it.
  doc.SetUseClipboard(false);
  EXPECT_FALSE(doc.HasClipboardData());
  fill(doc, "A");
  doc.Copy();
  EXPECT_TRUE(doc.HasClipboardData());
  // The table's last case left "" on the system clipboard, so any text here could only come from
  // the Copy above.
  EXPECT_EQ(vcl::Clipboard().GetAsText(), "");  // the system clipboard was left alone
  doc.SetUseClipboard(true);
  // After switching back to the system clipboard, the internal text is gone and cannot turn up in
  // a later paste.
  EXPECT_EQ(doc.GetInternalClipboard(), "");
}

// --- copy, cut and paste -------------------------------------------------------------------------------

TEST(Selection, PasteOffsets) {
  // Both clipboards must behave alike, so the whole sequence runs once for each, with a fresh
  // document.
  for (bool system : {true, false}) {
    SCOPED_TRACE(system ? "system clipboard" : "internal clipboard");
    TdtpDocument doc;
    doc.SetUseClipboard(system);
    doc.SetPageCount(2);
    TdtpShape* original = doc.GetShapes(doc.ShapeAdd(box(10, 20, 5, 5, "s")));
    original->SetSelected(true);
    doc.Copy();
    doc.Paste();
    ASSERT_EQ(doc.GetShapeCount(), 2);
    EXPECT_FALSE(original->GetSelected());
    EXPECT_EQ(doc.GetSelectionCount(), 1);
    EXPECT_FLOAT_EQ(doc.GetShapes(1)->GetDocLeft(), 13);
    EXPECT_FLOAT_EQ(doc.GetShapes(1)->GetDocTop(), 23);
    // The clipboard still holds the shape at 10, 20, so the shift has to grow with each paste: 3
    // the first time, 6 the second. With a fixed shift the second copy would cover the first at
    // 13, 23.
    doc.Paste();
    EXPECT_FLOAT_EQ(doc.GetShapes(2)->GetDocLeft(), 16);
    EXPECT_FLOAT_EQ(doc.GetShapes(2)->GetDocTop(), 26);
    // One undo step per paste.
    doc.Undo();
    EXPECT_EQ(doc.GetShapeCount(), 2);

    // Onto another page: at the copied position.
    doc.ClearSelection();
    // The selection was just cleared and Copy needs one, so the original is selected again; its
    // position 10, 20 is what the other page must show.
    original->SetSelected(true);
    doc.Copy();
    doc.SetCurrentPageIndex(1);
    doc.Paste();
    ASSERT_EQ(doc.GetShapeCount(), 1);
    EXPECT_FLOAT_EQ(doc.GetShapes(0)->GetDocLeft(), 10);
    EXPECT_FLOAT_EQ(doc.GetShapes(0)->GetDocTop(), 20);

    // Cut, then paste onto the same page: back at the old position.
    doc.Cut();
    // The shape pasted above was left selected, so Cut takes it and empties this page.
    EXPECT_EQ(doc.GetShapeCount(), 0);
    // Here nothing is left on the page to cover, so no shift is applied, unlike pasting after Copy
    // on the same page.
    doc.Paste();
    ASSERT_EQ(doc.GetShapeCount(), 1);
    EXPECT_FLOAT_EQ(doc.GetShapes(0)->GetDocLeft(), 10);
    // Cut and Paste are separate undo steps: the first Undo takes the pasted shape away, the
    // second brings the cut one back.
    doc.Undo();
    EXPECT_EQ(doc.GetShapeCount(), 0);
    doc.Undo();
    EXPECT_EQ(doc.GetShapeCount(), 1);  // the cut is undone
  }
}

// Copying an empty selection must return before it writes, or the user would lose the earlier
// copy.
TEST(Selection, CopyWithNothingSelectedKeepsTheClipboard) {
  TdtpDocument doc;
  doc.SetUseClipboard(false);
  fill(doc, "A");
  doc.Copy();
  const std::string kept = doc.GetInternalClipboard();
  doc.ClearSelection();
  doc.Copy();
  EXPECT_EQ(doc.GetInternalClipboard(), kept);
}

// Each case damages one field of a valid binary string and pastes it. Whatever the damage, the
// document must keep its shape, selection, streams and undo list, so the whole text has to be
// checked before anything is added.
TEST(Selection, HostilePastesAddAndOverwriteNothing) {
  // A valid binary string to damage.
  TdtpDocument source;
  TSelTestPictureShape* pic = addPicture(source, "TMP0000001.vez", "pixels");
  const std::string good = pic->GetAsBinaryString();
  // count, sized name "TMP0000001.vez", sized "pixels", then the sized element
  const size_t xmlAt = 4 + (4 + 14) + (4 + 6) + 4;
  // Checks the offsets before they are used for damage. The name length is at 4, the data length
  // at 22, the XML length at 32 and the element at 36; with a wrong offset the cases below would
  // damage some other field.
  ASSERT_EQ(good.substr(4, 4), le32(14));
  ASSERT_EQ(good.substr(xmlAt, 5), "<?xml");

  std::string bigName = good;
  bigName.replace(4, 4, le32(0x7FFFFFFF));
  std::string bigData = good;
  // The data would start at offset 26, and 26 + 0x7FFFFFF0 no longer fits a signed 32-bit number.
  // A check that adds first and compares later would wrap around and accept the length.
  bigData.replace(4 + 4 + 14, 4, le32(0x7FFFFFF0));
  std::string negative = good;
  negative.replace(4 + 4 + 14, 4, le32(-6));
  std::string manyEntries = good;
  // 0x40000000 is 1,073,741,824 entries in a string that holds one. Reserving room from the count,
  // before comparing it with the bytes present, could exhaust memory.
  manyEntries.replace(0, 4, le32(0x40000000));
  std::string bigXml = good;
  bigXml.replace(xmlAt - 4, 4, le32(0x7FFFFFFF));
  std::string brokenXml = good;
  // Turns "<ClassName>" into "<<lassName>". The size stays the same, so all length fields remain
  // right and only the XML parser can object.
  brokenXml[good.find("<ClassName>") + 1] = '<';
  std::string element = good.substr(xmlAt);
  // Renames just the outermost tags, taking the first opening and the last closing one. The
  // element stays well-formed, so the root's name is the single thing wrong with it.
  element.replace(element.find("<shape>"), 7, "<other>");
  element.replace(element.rfind("</shape>"), 8, "</other>");
  const std::string otherRoot = good.substr(0, xmlAt - 4) + le32(int32_t(element.size())) + element;
  // All lengths are right here, but one byte is left over: the reader has to end exactly at the
  // end of the string.
  const std::string trailing = good + "x";

  struct Case {
    const char* what;
    std::string text;
    bool damaged;  // reported, or quietly nothing
  };
  const std::vector<Case> cases = {
      {"not XML", "hello world", false},
      {"not XML either", "<?xml version=\"1.0\"?><Selection><shape>", false},
      {"wrong root", "<?xml version=\"1.0\"?><selection><shape>" + b64(good) + "</shape></selection>", false},
      {"root without children", "<?xml version=\"1.0\"?><Selection>" + b64(good) + "</Selection>", false},
      {"bad Base64", selectionWith("AAAA*AAA"), true},
      {"empty value", selectionWith(""), true},
      {"truncated", selectionWith(b64(good.substr(0, good.size() - 9))), true},
      {"shorter than a count", selectionWith(b64("ab")), true},
      {"2 GB name length", selectionWith(b64(bigName)), true},
      {"2 GB data length", selectionWith(b64(bigData)), true},
      {"negative length", selectionWith(b64(negative)), true},
      {"a billion entries", selectionWith(b64(manyEntries)), true},
      {"2 GB XML length", selectionWith(b64(bigXml)), true},
      {"broken element", selectionWith(b64(brokenXml)), true},
      {"element of another root", selectionWith(b64(otherRoot)), true},
      {"trailing bytes", selectionWith(b64(trailing)), true},
      // The first shape is sound; the second spoils the whole paste.
      {"second shape damaged",
       "<?xml version=\"1.0\"?><Selection><shape><ClassName>TSelTestPictureShape</ClassName>" + b64(good) +
           "</shape><shape>" + b64(trailing) + "</shape></Selection>",
       true},
  };
  // A new document per case keeps one case's leftovers from hiding or causing another's failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TdtpDocument doc;
    doc.SetUseClipboard(false);
    // Uses the stream name that the pasted string also carries, but with other bytes, so an
    // overwrite would show in the archive dump.
    addPicture(doc, "TMP0000001.vez", "mine");
    doc.GetShapes(0)->SetSelected(true);
    const auto before = archiveDump(doc.GetArchive());
    const int32_t undos = doc.GetUndoCount();
    // Text that is not a Selection at all gives 0 and no exception; a Selection with bad shape
    // data throws. The inner check runs only when the call returns.
    EXPECT_EQ(errorOf([&] { EXPECT_EQ(doc.SelectionFromXmlString(c.text), 0); }),
              c.damaged ? "Damaged shape data" : "");
    EXPECT_EQ(doc.GetShapeCount(), 1);
    EXPECT_TRUE(doc.GetShapes(0)->GetSelected());
    EXPECT_EQ(archiveDump(doc.GetArchive()), before);
    EXPECT_EQ(doc.GetUndoCount(), undos);
  }
}

// A thousand nested shapes would overflow the stack if a reader recursed without limit. Both
// loading the shape and refusing it as damaged are accepted; any other error fails the test.
TEST(Selection, DeeplyNestedPasteIsNoCrash) {
  std::string element =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<shape><ClassName>TdtpShape</ClassName>";
  for (int i = 0; i < 1000; ++i) element += "<Shape Index=\"1\"><ClassName>TdtpShape</ClassName>";
  for (int i = 0; i < 1000; ++i) element += "</Shape>";
  element += "</shape>";
  // A well-formed binary string with no streams: a count of 0, then the sized element. Only the
  // depth is unusual.
  const std::string binary = le32(0) + le32(static_cast<int32_t>(element.size())) + element;
  TdtpDocument doc;
  const std::string outcome = errorOf([&] { doc.SelectionFromXmlString(selectionWith(b64(binary))); });
  EXPECT_TRUE(outcome.empty() || outcome == "Damaged shape data") << outcome;
  EXPECT_LE(doc.GetShapeCount(), 1);
}

// Covers a failure that comes after the format checks. Two shapes are pasted and the second throws
// from LoadFromXml, so the first, already sound, has to go as well, along with the streams brought
// in for both.
TEST(Selection, FailedLoadRemovesTheHalfMadeShapes) {
  TdtpDocument source;
  TSelTestPictureShape* pic = addPicture(source, "TMP0000002.vez", "pixels");
  pic->SetSelected(true);
  auto failing = std::make_unique<TSelTestPictureShape>();
  failing->FStreamName = "TMP0000003.vez";
  writeStream(source.GetArchive(), "TMP0000003.vez", "more");
  failing->SetSelected(true);
  source.ShapeAdd(std::move(failing));
  std::string text = source.SelectionToXmlString();
  // Make the second shape refuse to load once it is on the page.
  xml::TNativeXml parsed;
  parsed.LoadFromString(text);
  xml::TXmlNode* second = parsed.GetRoot()->NodesByName("shape")[1];
  {
    std::string bytes = second->GetBinaryString();
    const size_t at = bytes.find("</shape>");
    // Placed before the closing tag, the flag becomes a child of the shape's own element, where
    // LoadFromXml looks for it.
    bytes.insert(at, "<FailToLoad>true</FailToLoad>");
    // The XML length is the last length field before the element.
    const size_t xmlStart = bytes.find("<?xml");
    const std::string len = le32(static_cast<int32_t>(bytes.size() - xmlStart));
    // The insertion made the element 29 bytes longer. With the old length the paste would stop
    // with "Damaged shape data" and never reach the load that is meant to fail.
    bytes.replace(xmlStart - 4, 4, len);
    second->SetBinaryString(bytes);
  }
  text = parsed.SaveToString();

  TdtpDocument doc;
  doc.SetUseClipboard(true);
  fill(doc, "A");
  // Drops the records of adding A, so the undo count below reflects the paste alone.
  doc.UndoClear();
  const auto before = archiveDump(doc.GetArchive());
  vcl::Clipboard().SetAsText(text);
  // The shape's own message must reach the caller unchanged, which also tells this failure apart
  // from a format error.
  EXPECT_EQ(errorOf([&] { doc.Paste(); }), "cannot load");
  EXPECT_EQ(doc.GetShapeCount(), 1);
  // A is selected again, although a successful paste would have moved the selection to the new
  // shapes.
  EXPECT_TRUE(doc.GetShapes(0)->GetSelected());
  EXPECT_EQ(archiveDump(doc.GetArchive()), before);
  EXPECT_EQ(vcl::Clipboard().GetAsText(), text);
  // The paste's own records cancel out: its one undo step leaves the page as it is.
  doc.Undo();
  EXPECT_EQ(doc.GetShapeCount(), 1);
  EXPECT_EQ(doc.GetUndoCount(), 0);
}

// Five pasted pictures cover the ways a stream name can meet the document's own: taken with other
// bytes, taken with the same bytes, named like a document file, and named without bytes. Streams
// already in the document must keep their bytes in every case.
TEST(Selection, PastedStreamsNeverReplaceTheDocumentsStreams) {
  TdtpDocument source;
  source.SetUseClipboard(false);
  addPicture(source, "TMP0000007.vez", "theirs", 0);
  addPicture(source, "Index.xml", "evil index", 30);
  addPicture(source, "page0001.XML", "evil page", 60);
  addPicture(source, "TMP0000008.vez", "shared", 90);
  addPicture(source, "TMP0000005.vez", "", 120);  // a stream the copy does not carry
  for (int32_t i = 0; i < source.GetShapeCount(); ++i) source.GetShapes(i)->SetSelected(true);
  source.Copy();
  const std::string text = source.GetInternalClipboard();

  TdtpDocument doc;
  addPicture(doc, "TMP0000007.vez", "mine");
  addPicture(doc, "TMP0000008.vez", "shared");
  addPicture(doc, "TMP0000005.vez", "other");
  writeStream(doc.GetArchive(), "Index.xml", "my index");
  // Four streams so far: three pictures and Index.xml.
  const int32_t streams = doc.GetArchive().GetStreamCount();
  ASSERT_EQ(doc.SelectionFromXmlString(text), 5);

  EXPECT_EQ(readStream(doc.GetArchive(), "TMP0000007.vez"), "mine");
  EXPECT_EQ(readStream(doc.GetArchive(), "Index.xml"), "my index");
  // The pasted name differs from this one only in letter case. Though it is free in this archive,
  // the picture must not take it but get a TMP name.
  EXPECT_EQ(readStream(doc.GetArchive(), "Page0001.xml"), "-");
  // The document's own pictures are at 0 to 2, so the pasted ones follow at 3 to 7 in the order
  // they were added to the source.
  auto nameOf = [&doc](int32_t i) {
    return static_cast<TSelTestPictureShape*>(doc.GetShapes(i))->FStreamName;
  };
  const std::vector<std::string> expected = {"theirs", "evil index", "evil page"};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string name = nameOf(3 + i);
    EXPECT_EQ(name.rfind("TMP", 0), 0u) << name;
    EXPECT_EQ(readStream(doc.GetArchive(), name), expected[static_cast<size_t>(i)]);
  }
  // The new name keeps the old extension.
  EXPECT_EQ(rtl::ExtractFileExt(nameOf(3)), ".vez");
  // The same bytes under the same name are shared, not copied.
  EXPECT_EQ(nameOf(6), "TMP0000008.vez");
  // A name whose bytes did not come along does not borrow this document's stream.
  EXPECT_NE(nameOf(7), "TMP0000005.vez");
  // The shape gets a new name that leads to no stream. Keeping the old one would make it show
  // "other", a picture it never had.
  EXPECT_EQ(readStream(doc.GetArchive(), nameOf(7)), "-");
  EXPECT_EQ(readStream(doc.GetArchive(), "TMP0000005.vez"), "other");
  // Only "theirs", "evil index" and "evil page" needed new streams, so 4 becomes 7; the shared and
  // the absent one add nothing.
  EXPECT_EQ(doc.GetArchive().GetStreamCount(), streams + 3);
}

// Pasting back into the same archive finds the same bytes under the same name, so both shapes use
// one stream. Deletion must therefore check for other users before it drops a stream.
TEST(Selection, PasteWithinTheDocumentSharesThePicture) {
  TdtpDocument doc;
  doc.SetUseClipboard(false);
  TSelTestPictureShape* pic = addPicture(doc, "TMP0000009.vez", "pixels");
  pic->SetSelected(true);
  doc.Copy();
  doc.Paste();
  ASSERT_EQ(doc.GetShapeCount(), 2);
  EXPECT_EQ(static_cast<TSelTestPictureShape*>(doc.GetShapes(1))->FStreamName, "TMP0000009.vez");
  EXPECT_EQ(doc.GetArchive().GetStreamCount(), 1);
  // Deleting one user leaves the stream to the other.
  doc.ShapeDelete(0);
  EXPECT_EQ(readStream(doc.GetArchive(), "TMP0000009.vez"), "pixels");
}

// --- deleting and the shape list -------------------------------------------------------------------------

TEST(Selection, DeleteSelectedShapesKeepsUndeletable) {
  TdtpDocument doc;
  // B, C and E are selected and C refuses deletion, so two shapes go and "aCd" is left.
  fill(doc, "aBCdE");
  doc.GetShapes(2)->SetAllowDelete(false);
  int listChanges = 0;
  doc.OnShapeListChanged = [&](TdtpDocument*) { ++listChanges; };
  doc.DeleteSelectedShapes();
  EXPECT_EQ(order(doc), "aCd");
  // One notice for each shape removed, B and E; the refused C causes none.
  EXPECT_EQ(listChanges, 2);
  // Index 1 is now C, which keeps its selection as well as its place.
  EXPECT_TRUE(doc.GetShapes(1)->GetSelected());
}

// The document holds plain pointers to the focused, dragged and edited shapes. ShapeExtract gives
// ownership to the caller, who may free the shape at once, so these pointers must be cleared
// during the call.
TEST(Selection, ExtractedShapeIsForgotten) {
  TdtpDocument doc;
  fill(doc, "abc");
  TdtpShape* b = doc.GetShapes(1);
  TdtpShape* c = doc.GetShapes(2);
  doc.SetFocusedShape(b);
  doc.SetDraggedShape(b);
  doc.SetEditedShape(b);
  int destroyed = 0;
  doc.OnShapeDestroy = [&](TdtpDocument*, TdtpShape*) { ++destroyed; };
  std::unique_ptr<TdtpShape> taken = doc.ShapeExtract(b);
  ASSERT_EQ(taken.get(), b);
  taken.reset();  // the control must not reach the freed shape now
  EXPECT_EQ(doc.GetFocusedShape(), nullptr);
  EXPECT_EQ(doc.GetDraggedShape(), nullptr);
  EXPECT_EQ(doc.GetEditedShape(), nullptr);
  // Extracting is no destruction for the document: the event stays silent even though the caller
  // has freed the shape.
  EXPECT_EQ(destroyed, 0);
  // A shape inside the extracted one counts too; others stay.
  c->ShapeAdd(box(1, 1, 1, 1, "x"));
  doc.SetFocusedShape(doc.GetShapes(0));
  doc.SetDraggedShape(c->GetShapes(0));
  taken = doc.ShapeExtract(c);
  EXPECT_EQ(doc.GetDraggedShape(), nullptr);
  EXPECT_EQ(doc.GetFocusedShape(), doc.GetShapes(0));
  // A shape that is not on the page is left alone.
  doc.SetDraggedShape(taken.get());
  // The shape was extracted before, so the call returns null and must not clear the drag pointer
  // on the way.
  EXPECT_EQ(doc.ShapeExtract(taken.get()), nullptr);
  EXPECT_EQ(doc.GetDraggedShape(), taken.get());
  // Locals are destroyed in reverse order, so taken goes before doc. Without this reset the
  // document would hold a pointer to a freed shape.
  doc.SetDraggedShape(nullptr);
}

// --- alignment ------------------------------------------------------------------------------------------

TEST(Selection, AlignTable) {
  struct Case {
    const char* what;
    std::function<void(TdtpDocument&)> op;
    std::vector<float> lefts, tops;  // first shape at (10, 10) 10 x 10, second at (30, 40) 20 x 20
  };
  // The selection spans 10 to 50 across and 10 to 60 down. Centering uses the middle at 30, so the
  // lefts become 25 and 20. On the page the two directions differ: vertically the selection moves
  // as one block, by 15, to tops 25 and 55, while horizontally each shape is centered on 50 by
  // itself, giving 45 and 40.
  const std::vector<Case> cases = {
      {"left", &TdtpDocument::AlignLeft, {10, 10}, {10, 40}},
      {"right", &TdtpDocument::AlignRight, {40, 30}, {10, 40}},
      {"center", &TdtpDocument::AlignCenter, {25, 20}, {10, 40}},
      {"top", &TdtpDocument::AlignTop, {10, 30}, {10, 10}},
      {"bottom", &TdtpDocument::AlignBottom, {10, 30}, {50, 40}},
      {"middle", &TdtpDocument::AlignMiddle, {10, 30}, {30, 25}},
      {"vertical page center", &TdtpDocument::AlignVerticalPageCenter, {10, 30}, {25, 55}},
      {"horizontal page center", &TdtpDocument::AlignHorizontalPageCenter, {45, 40}, {10, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TdtpDocument doc;
    doc.SetPageWidth(100);
    doc.SetPageHeight(100);
    TdtpShape* a = doc.GetShapes(doc.ShapeAdd(box(10, 10, 10, 10)));
    TdtpShape* b = doc.GetShapes(doc.ShapeAdd(box(30, 40, 20, 20)));
    // Stays unselected: it must neither move nor widen the bounds that the others align to.
    TdtpShape* other = doc.GetShapes(doc.ShapeAdd(box(70, 70, 5, 5)));
    a->SetSelected(true);
    b->SetSelected(true);
    doc.UndoClear();
    c.op(doc);
    EXPECT_FLOAT_EQ(a->GetDocLeft(), c.lefts[0]);
    EXPECT_FLOAT_EQ(b->GetDocLeft(), c.lefts[1]);
    EXPECT_FLOAT_EQ(a->GetDocTop(), c.tops[0]);
    EXPECT_FLOAT_EQ(b->GetDocTop(), c.tops[1]);
    EXPECT_FLOAT_EQ(other->GetDocLeft(), 70);
    // A single Undo must restore both shapes, so the whole alignment is one step.
    doc.Undo();
    EXPECT_FLOAT_EQ(a->GetDocLeft(), 10);
    EXPECT_FLOAT_EQ(a->GetDocTop(), 10);
    EXPECT_FLOAT_EQ(b->GetDocLeft(), 30);
    EXPECT_FLOAT_EQ(b->GetDocTop(), 40);
  }
}

// The edge to align to is held within the page. The lefts are 150 and 170 on a page 100 wide, so
// both shapes go to 100 and not to 150; shapes beyond the left or top edge end at 0 in the same
// way.
TEST(Selection, AlignOutsideThePageAndRotated) {
  TdtpDocument doc;
  doc.SetPageWidth(100);
  doc.SetPageHeight(100);
  TdtpShape* a = doc.GetShapes(doc.ShapeAdd(box(150, 150, 10, 10)));
  TdtpShape* b = doc.GetShapes(doc.ShapeAdd(box(170, 120, 10, 10)));
  a->SetSelected(true);
  b->SetSelected(true);
  doc.AlignLeft();
  EXPECT_FLOAT_EQ(a->GetLeft(), 100);
  EXPECT_FLOAT_EQ(b->GetLeft(), 100);
  doc.AlignTop();
  EXPECT_FLOAT_EQ(a->GetTop(), 100);
  a->SetDocBounds(-50, -50, 10, 10);
  b->SetDocBounds(-30, -40, 10, 10);
  doc.AlignRight();
  EXPECT_FLOAT_EQ(a->GetRight(), 0);
  EXPECT_FLOAT_EQ(b->GetRight(), 0);
  doc.AlignBottom();
  EXPECT_FLOAT_EQ(a->GetBottom(), 0);
  // A rotated shape aligns by its bounding rectangle.
  a->SetDocBounds(20, 20, 20, 10);
  // A quarter turn makes the 20 by 10 shape cover 10 by 20 on the page. The turn involves
  // rounding, so the checks below allow a small tolerance.
  a->SetDocAngle(90);
  b->SetDocBounds(50, 20, 10, 10);
  doc.AlignLeft();
  EXPECT_NEAR(a->GetLeft(), b->GetLeft(), 1e-4);
  doc.AlignHorizontalPageCenter();
  EXPECT_NEAR((a->GetLeft() + a->GetRight()) / 2, 50, 1e-4);
  EXPECT_NEAR((b->GetLeft() + b->GetRight()) / 2, 50, 1e-4);
}

// --- stacking order -----------------------------------------------------------------------------------

TEST(Selection, StackingTable) {
  struct Case {
    const char* what;
    void (TdtpDocument::*op)();
    std::string before, after;
  };
  // A single step moves each selected shape past one unselected neighbour and keeps the selected
  // ones in their relative order. In "AbCd" A is already at the bottom and stays, while C passes
  // b. The selected shapes must not swap with each other, as "aBC" to "BCa" shows.
  const std::vector<Case> cases = {
      {"back", &TdtpDocument::MoveBack, "aBC", "BCa"},
      {"back at the bottom", &TdtpDocument::MoveBack, "AbCd",
       "AC"
       "bd"},
      {"front", &TdtpDocument::MoveFront, "ABc", "cAB"},
      {"front at the top", &TdtpDocument::MoveFront, "aBcD", "acBD"},
      {"to foreground", &TdtpDocument::MoveToForeground, "AbCd", "bdAC"},
      {"to background", &TdtpDocument::MoveToBackground, "aBcD", "BDac"},
      {"nothing selected", &TdtpDocument::MoveToBackground, "abc", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TdtpDocument doc;
    fill(doc, c.before);
    // Kept from before the move, so that after Undo it can be told whether the same shapes are
    // back, not just shapes with the same names.
    std::vector<int32_t> refs;
    for (int32_t i = 0; i < doc.GetShapeCount(); ++i) refs.push_back(doc.GetShapes(i)->GetSessionRef());
    doc.UndoClear();
    (doc.*c.op)();
    EXPECT_EQ(order(doc), c.after);
    // The selection and the shapes' identities stay.
    for (int32_t i = 0; i < doc.GetShapeCount(); ++i) {
      const std::string name = doc.GetShapes(i)->GetName();
      EXPECT_EQ(doc.GetShapes(i)->GetSelected(), std::isupper(static_cast<unsigned char>(name[0])) != 0);
    }
    doc.Undo();
    EXPECT_EQ(order(doc), c.before);
    // The whole move was one step, however many shapes it shifted.
    EXPECT_EQ(doc.GetUndoCount(), 0);
    for (int32_t i = 0; i < doc.GetShapeCount(); ++i)
      EXPECT_EQ(doc.GetShapes(i)->GetSessionRef(), refs[size_t(i)]);
    // Redo must lead to the same order, and it must leave a step that can be undone again.
    doc.Redo();
    EXPECT_EQ(order(doc), c.after);
    doc.Undo();
    EXPECT_EQ(order(doc), c.before);
  }
}

// Undo records refer to shapes by index, so each move has to be undone before an older record is
// used. With the order "aXb" the record for index 2 would delete b; after two undos X is back at 2
// and the right shape goes.
TEST(Selection, UndoAfterAStackingMoveFindsTheRightShape) {
  TdtpDocument doc;
  fill(doc, "ab");
  doc.UndoClear();
  doc.ShapeAdd(box(0, 0, 1, 1, "X"));  // records: delete index 2
  doc.GetShapes(2)->SetSelected(true);
  doc.MoveToBackground();
  ASSERT_EQ(order(doc), "Xab");
  doc.MoveFront();
  ASSERT_EQ(order(doc), "aXb");
  doc.Undo();
  doc.Undo();
  EXPECT_EQ(order(doc), "abX");
  doc.Undo();
  EXPECT_EQ(order(doc), "ab");
}

// --- grouping --------------------------------------------------------------------------------------------

TEST(Selection, GroupAndUngroupThreeShapes) {
  EXPECT_EQ(ShapeClassByName("TdtpGroupShape"), TdtpGroupShape::StaticClass());
  TdtpDocument doc;
  doc.ShapeAdd(box(0, 0, 5, 5, "p"));
  doc.ShapeAdd(box(10, 20, 10, 10, "A"));
  doc.ShapeAdd(box(60, 60, 5, 5, "q"));
  doc.ShapeAdd(box(30, 15, 10, 10, "B"));
  doc.ShapeAdd(box(15, 50, 20, 5, "C"));
  // The selected shapes are not neighbours: q lies between A and B, so grouping also has to close
  // that gap.
  for (int32_t i : {1, 3, 4}) doc.GetShapes(i)->SetSelected(true);
  doc.UndoClear();

  doc.Group();
  ASSERT_EQ(doc.GetShapeCount(), 3);
  // The group takes the place of its lowest member, A at index 1, which leaves it between p and q.
  TdtpShape* group = doc.GetShapes(1);
  EXPECT_EQ(group->ClassName(), "TdtpGroupShape");
  EXPECT_EQ(doc.GetFocusedShape(), group);
  EXPECT_TRUE(group->GetSelected());
  EXPECT_EQ(doc.GetSelectionCount(), 1);
  // The group has no name and so does not show up here.
  EXPECT_EQ(order(doc), "pq");
  ASSERT_EQ(group->GetShapeCount(), 3);
  EXPECT_EQ(group->GetShapes(0)->GetName() + group->GetShapes(1)->GetName() + group->GetShapes(2)->GetName(),
            "ABC");
  // The bounds just enclose the members: 10 to 40 across, from A to B, and 15 to 55 down, from B
  // to C.
  EXPECT_FLOAT_EQ(group->GetDocLeft(), 10);
  EXPECT_FLOAT_EQ(group->GetDocTop(), 15);
  EXPECT_FLOAT_EQ(group->GetDocWidth(), 30);
  EXPECT_FLOAT_EQ(group->GetDocHeight(), 40);
  // The children keep their places on the page.
  const TFloatPoint b =
      group->ShapeToParent({group->GetShapes(1)->GetDocLeft(), group->GetShapes(1)->GetDocTop()});
  // Inside the group B is stored relative to its corner, at 20, 0; adding the group's 10, 15 gives
  // the old place.
  EXPECT_FLOAT_EQ(b.X, 30);
  EXPECT_FLOAT_EQ(b.Y, 15);

  // One undo step puts everything back.
  doc.Undo();
  EXPECT_EQ(order(doc), "pAqBC");
  EXPECT_FLOAT_EQ(doc.GetShapes(3)->GetDocLeft(), 30);
  doc.Redo();
  ASSERT_EQ(doc.GetShapeCount(), 3);
  // Undo took the group off the page, so the earlier pointer may no longer be valid and the group
  // is fetched again.
  group = doc.GetShapes(1);
  ASSERT_EQ(group->ClassName(), "TdtpGroupShape");

  doc.ClearSelection();
  group->SetSelected(true);
  doc.Ungroup();
  // The members take the group's place in their group order. The result is not the first order
  // "pAqBC", since the group did not remember that q lay between them.
  EXPECT_EQ(order(doc), "pABCq");
  EXPECT_EQ(doc.GetSelectionCount(), 3);
  const std::vector<TFloatPoint> places = {{10, 20}, {30, 15}, {15, 50}};
  for (int32_t i = 0; i < 3; ++i) {
    TdtpShape* s = doc.GetShapes(1 + i);
    EXPECT_TRUE(s->GetSelected());
    // Ungrouping turns the group's coordinates back into page coordinates, which may round.
    EXPECT_NEAR(s->GetDocLeft(), places[size_t(i)].X, 1e-4);
    EXPECT_NEAR(s->GetDocTop(), places[size_t(i)].Y, 1e-4);
  }
  doc.Undo();
  EXPECT_EQ(order(doc), "pq");
  // Undoing an ungroup brings back the group with its children inside, not an empty one.
  EXPECT_EQ(doc.GetShapes(1)->GetShapeCount(), 3);
}

// Ungrouping has to pass the group's rotation on to the child as well as its offset. Two opposite
// corners are compared in page coordinates, which fixes both position and direction.
TEST(Selection, UngroupOfARotatedGroup) {
  TdtpDocument doc;
  auto g = std::make_unique<TdtpGroupShape>();
  g->SetDocBounds(50, 50, 40, 20);
  g->ShapeAdd(box(10, 0, 10, 10, "a"));
  g->SetDocAngle(90);
  TdtpShape* group = doc.GetShapes(doc.ShapeAdd(std::move(g)));
  TdtpShape* child = group->GetShapes(0);
  // Measured while the child is still in the group, because its parent changes below.
  const TFloatPoint corner = child->ShapeToDoc({0, 0});
  const TFloatPoint far = child->ShapeToDoc({10, 10});
  group->SetSelected(true);
  doc.Ungroup();
  ASSERT_EQ(order(doc), "a");
  child = doc.GetShapes(0);
  // The child had no angle of its own, so it ends with the group's 90 degrees.
  EXPECT_FLOAT_EQ(child->GetDocAngle(), 90);
  EXPECT_NEAR(child->ShapeToDoc({0, 0}).X, corner.X, 1e-4);
  EXPECT_NEAR(child->ShapeToDoc({0, 0}).Y, corner.Y, 1e-4);
  EXPECT_NEAR(child->ShapeToDoc({10, 10}).X, far.X, 1e-4);
  EXPECT_NEAR(child->ShapeToDoc({10, 10}).Y, far.Y, 1e-4);
}

TEST(Selection, GroupWithNothingSelectedDoesNothing) {
  TdtpDocument doc;
  fill(doc, "ab");
  doc.UndoClear();
  doc.Group();
  doc.Ungroup();
  EXPECT_EQ(order(doc), "ab");
  // Doing nothing must not leave an empty step either, or the next Undo would seem to have no
  // effect.
  EXPECT_EQ(doc.GetUndoCount(), 0);
}

// --- guarded operations -------------------------------------------------------------------------------

TEST(Selection, GuardedOperationsRefuseWhileWorking) {
  // Every operation here takes no arguments, so one loop can call them all through member
  // pointers. A new guarded operation of that form belongs in this table.
  const std::vector<std::pair<const char*, void (TdtpDocument::*)()>> ops = {
      {"Copy", &TdtpDocument::Copy},
      {"Cut", &TdtpDocument::Cut},
      {"Paste", &TdtpDocument::Paste},
      {"DeleteSelectedShapes", &TdtpDocument::DeleteSelectedShapes},
      {"AlignLeft", &TdtpDocument::AlignLeft},
      {"AlignCenter", &TdtpDocument::AlignCenter},
      {"AlignRight", &TdtpDocument::AlignRight},
      {"AlignTop", &TdtpDocument::AlignTop},
      {"AlignMiddle", &TdtpDocument::AlignMiddle},
      {"AlignBottom", &TdtpDocument::AlignBottom},
      {"AlignVerticalPageCenter", &TdtpDocument::AlignVerticalPageCenter},
      {"AlignHorizontalPageCenter", &TdtpDocument::AlignHorizontalPageCenter},
      {"MoveBack", &TdtpDocument::MoveBack},
      {"MoveFront", &TdtpDocument::MoveFront},
      {"MoveToBackground", &TdtpDocument::MoveToBackground},
      {"MoveToForeground", &TdtpDocument::MoveToForeground},
      {"Group", &TdtpDocument::Group},
      {"Ungroup", &TdtpDocument::Ungroup},
  };
  TdtpDocument doc;
  doc.SetUseClipboard(false);
  fill(doc, "aBc");
  // Fills the clipboard before work begins, so that a refused Copy or Cut that still wrote to it
  // would be noticed.
  doc.Copy();
  const std::string clip = doc.GetInternalClipboard();
  const std::string xml = doc.SelectionToXmlString();
  doc.UndoClear();
  // From here the document counts as busy, and the operations are refused even on the same thread.
  doc.BeginWorking(vcl::crHourGlass);
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    // The binding op is copied into a variable of the lambda, because C++17 does not allow a
    // structured binding to be captured directly. The refusal must come before any change, which
    // the checks after it confirm.
    EXPECT_EQ(errorOf([&, op = op] { (doc.*op)(); }), "Threading error (working already)");
    EXPECT_EQ(order(doc), "aBc");
    EXPECT_EQ(doc.GetUndoCount(), 0);
    EXPECT_EQ(doc.GetInternalClipboard(), clip);
    EXPECT_EQ(doc.SelectionToXmlString(), xml);
  }
  doc.EndWorking();
  // Shows that EndWorking lifts the guard and that the refused calls left nothing locked.
  doc.MoveBack();
  EXPECT_EQ(order(doc), "Bac");
}

}  // namespace
}  // namespace vistrel
