// test-label: bytecore
#include "platform/xml/NativeXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/rtl/Streams.h"
#include "tests/support/TestSupport.h"

using namespace vistrel;
using namespace vistrel::xml;

namespace {

// Pins down the exact text the XML writer produces and what the reader accepts. Most tests build a
// tree from the document's root, save it to a string that starts with this declaration, and load
// it again to query the nodes. Nodes keep their values as text, so what a typed writer stored can
// be checked with ReadString and then with the matching typed reader. The later tests cover tree
// edits, rejected input and files, and let xmllint judge the output where it is installed.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

// Uses a fresh document, so the result depends on the given text alone.
std::string roundTrip(const std::string& text) {
  TNativeXml doc;
  doc.LoadFromString(text);
  return doc.SaveToString();
}

}  // namespace

// Numbers keep six significant digits and drop the zero before the point. Rounding shows in
// 12345678, written as 12345700, and in 999999.6, which carries over to 1000000. Nine digits
// before the point switch to an exponent, as 123456789 does, and on the small side 0.05 stays
// plain while 0.005 becomes 5E-3.
TEST(NativeXmlFloat, TextTable) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {3, "3"},
      {-2.5, "-2.5"},
      {0.5, ".5"},
      {0.05, ".05"},
      {0.005, "5E-3"},
      {11.811023622047244, "11.811"},
      {12345678, "12345700"},
      {999999.6, "1000000"},
      {123456789, "1.23457E8"},
      {100000000, "1.00000E8"},
      {210, "210"},
      {-0.125, "-.125"},
      {1e-300, "1E-300"},
      {std::numeric_limits<double>::max(), "1.79769E308"},
      {std::numeric_limits<double>::denorm_min(), "4.94066E-324"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToXmlText(c.value), c.text) << c.value;
}

TEST(NativeXmlFloat, RoundTripKeepsSixDigits) {
  // A fixed seed and unsigned arithmetic, which wraps at 32 bits, give the same 2000 values on
  // every run.
  uint32_t seed = 12345;
  for (int k = 0; k < 2000; ++k) {
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits give a fraction from 0 up to 1; adding 0.1 keeps the value away from zero,
    // where a relative error would mean nothing.
    const double mantissa = (seed >> 8) / double(1 << 24) + 0.1;
    // The exponent runs from -20 to 20, and the lowest bit picks the sign.
    const double v = mantissa * std::pow(10.0, static_cast<int>(seed % 41) - 20) * ((seed & 1) ? -1 : 1);
    double back = 0;
    ASSERT_TRUE(XmlTextToFloat(FloatToXmlText(v), back)) << FloatToXmlText(v);
    // Rounding to six digits is off by at most half a unit in the sixth, which is worst for a
    // mantissa near 1: 0.000005 relative to the value. The small surplus allows for floating-point
    // error.
    EXPECT_LE(std::fabs(back - v), std::fabs(v) * 5.0000001e-6) << v;
  }
  double inf = 0, nan = 0;
  ASSERT_TRUE(XmlTextToFloat("-INF", inf));
  EXPECT_EQ(inf, -std::numeric_limits<double>::infinity());
  ASSERT_TRUE(XmlTextToFloat("NAN", nan));
  // NaN compares unequal even to itself, so equality cannot be used here.
  EXPECT_TRUE(std::isnan(nan));
}

// The default of -7 appears in no text, so a -7 in the table means the reader refused it.
// Hexadecimal fills 32 bits, which makes $FFFFFFFF read as -1, while $100000000 needs a 33rd bit
// and is refused. The float reader takes a comma as the decimal sign; the integer reader refuses
// fractions.
TEST(NativeXmlValues, ReaderTable) {
  TNativeXml doc("R");
  TXmlNode* r = doc.GetRoot();
  const struct {
    const char* text;
    bool asBool;     // default false
    int32_t asInt;   // default -7
    double asFloat;  // default -7
  } cases[] = {
      {"true", true, -7, -7},
      {"TRUE", true, -7, -7},
      {"False", false, -7, -7},
      {"1", true, 1, 1},
      {"0", false, 0, 0},
      {"-12", true, -12, -12},
      {"yes", false, -7, -7},
      {"", false, -7, -7},
      {"$FF", true, 255, -7},
      {"$FFFFFFFF", true, -1, -7},
      {"$100000000", false, -7, -7},
      {"1,5", false, -7, 1.5},
      {"2.5e3", true, -7, 2500},
      {"-.5", true, -7, -0.5},
      {"abc", false, -7, -7},
      {"12abc", false, -7, -7},
  };
  for (const auto& c : cases) {
    // Writing the same name again replaces the value, so each round reads only its own text.
    r->WriteString("V", c.text);
    EXPECT_EQ(r->ReadBool("V", false), c.asBool) << c.text;
    EXPECT_EQ(r->ReadInteger("V", -7), c.asInt) << c.text;
    EXPECT_EQ(r->ReadColor("V", -7), c.asInt) << c.text;
    EXPECT_DOUBLE_EQ(r->ReadFloat("V", -7), c.asFloat) << c.text;
  }
  // Missing children give the defaults; names match without regard to case, attributes too.
  EXPECT_TRUE(r->ReadBool("Missing", true));
  EXPECT_EQ(r->ReadString("Missing", "dflt"), "dflt");
  EXPECT_EQ(r->ReadUnicodeString("Missing", u"w"), u"w");
  r->WriteBool("visible", false);
  EXPECT_FALSE(r->ReadBool("Visible", true));
  r->AttributeAdd("Index", "3");
  // The ordinary reader finds the attribute too when no child has that name.
  EXPECT_EQ(r->ReadInteger("INDEX", 0), 3);
  EXPECT_EQ(r->ReadAttributeInteger("index", 0), 3);
}

TEST(NativeXmlValues, WriterForms) {
  TNativeXml doc("R");
  TXmlNode* r = doc.GetRoot();
  r->WriteHex("A", 255, 2);
  r->WriteHex("B", 128, 2);
  // The digit count is a minimum: -1 is written as its full 32-bit pattern although two digits
  // were asked for.
  r->WriteHex("C", -1, 2);
  r->WriteHex("D", 0x1A, 8);
  r->WriteColor("E", vcl::clWhite);
  r->WriteColor("F", vcl::clRed);
  r->WriteColor("G", vcl::clWindow);  // a system colour is stored resolved
  // Written as a difference because 2147483648 does not fit an int, so its negation could not be
  // spelled as one.
  r->WriteInteger("H", -2147483647 - 1);
  r->WriteBool("I", true);
  r->WriteUnicodeString("J", u"\u00e9\u20ac");
  EXPECT_EQ(r->ReadString("A"), "$FF");
  EXPECT_EQ(r->ReadString("B"), "$80");
  EXPECT_EQ(r->ReadString("C"), "$FFFFFFFF");
  EXPECT_EQ(r->ReadString("D"), "$0000001A");
  EXPECT_EQ(r->ReadString("E"), "$00FFFFFF");
  EXPECT_EQ(r->ReadString("F"), "$000000FF");
  EXPECT_EQ(r->ReadString("G"), "$00FFFFFF");
  EXPECT_EQ(r->ReadColor("G", 0), 0xFFFFFF);
  EXPECT_EQ(r->ReadInteger("H"), -2147483647 - 1);
  EXPECT_EQ(r->ReadString("I"), "true");
  // The text is stored as UTF-8: two bytes for the first character and three for the second.
  EXPECT_EQ(r->ReadString("J"), "\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(r->ReadUnicodeString("J"), u"\u00e9\u20ac");

  // Writing a name twice leaves one element with the second value.
  r->WriteInteger("Width", 1);
  // The lookup ignores case, so this finds the element written as Width.
  r->WriteInteger("width", 2);
  EXPECT_EQ(r->NodesByName("WIDTH").size(), 1u);
  EXPECT_EQ(r->ReadInteger("Width"), 2);

  // WriteOnDefault off skips values equal to their default.
  doc.SetWriteOnDefault(false);
  // The last argument is the default; the value equals it, so no element is created. The 1.5 below
  // differs from its default of 0 and is written.
  r->WriteInteger("Skipped", 5, 5);
  r->WriteFloat("Kept", 1.5, 0);
  EXPECT_EQ(r->NodeByName("Skipped"), nullptr);
  EXPECT_NE(r->NodeByName("Kept"), nullptr);
}

TEST(NativeXmlText, SmallDocumentByteExact) {
  TNativeXml doc("Doc");
  TXmlNode* r = doc.GetRoot();
  r->AttributeAdd("Index", "1");
  r->WriteInteger("Width", 42);
  r->WriteString("Name", "a&b<c>\"d'e");
  r->WriteString("Empty", "");
  // The writer turns a line feed into CR LF and a lone carriage return into a character reference.
  // The reader folds CR LF back to a line feed, so only the reference brings a real carriage
  // return through: two, CR, LF, three is written as two&#13;, CR, LF, three.
  r->WriteString("Lines", "one\ntwo\r\nthree\rfour");
  r->WriteFloat("DocLeft", 11.811023622047244);
  TXmlNode* noName = r->NodeNew("");
  noName->WriteBool("Visible", true);
  // An element without name and content is written as </>, the same text that ends an unnamed
  // element with content.
  r->NodeNew("");
  TXmlNode* attr = r->NodeNew("Stop");
  attr->WriteAttributeInteger("Color", -16777216);
  attr->WriteAttributeFloat("Position", 0.5);
  attr->WriteAttributeString("Text", "x<\"&'>\ny");
  const std::string expected =
      kDecl +
      "<Doc Index=\"1\"><Width>42</Width><Name>a&amp;b&lt;c&gt;&quot;d&apos;e</Name><Empty/>"
      "<Lines>one\r\ntwo&#13;\r\nthree&#13;four</Lines><DocLeft>11.811</DocLeft>"
      "<><Visible>true</Visible></></>"
      "<Stop Color=\"-16777216\" Position=\".5\" Text=\"x&lt;&quot;&amp;&apos;&gt;\r\ny\"/></Doc>";
  EXPECT_EQ(doc.SaveToString(), expected);

  TNativeXml back;
  back.LoadFromString(expected);
  TXmlNode* b = back.GetRoot();
  EXPECT_EQ(b->GetName(), "Doc");
  EXPECT_EQ(b->AttributeByName("Index"), "1");
  EXPECT_EQ(b->ReadString("Name"), "a&b<c>\"d'e");
  // An element that is present but empty gives its empty value, not the default.
  EXPECT_EQ(b->ReadString("Empty", "x"), "");
  EXPECT_EQ(b->ReadString("Lines"), "one\ntwo\r\nthree\rfour");
  // Width, Name, Empty, Lines and DocLeft come first, so the unnamed elements stand at 5 and 6 and
  // Stop at 7.
  ASSERT_EQ(b->NodeCount(), 8);
  EXPECT_EQ(b->Nodes(5)->GetName(), "");
  EXPECT_TRUE(b->Nodes(5)->ReadBool("visible"));
  EXPECT_EQ(b->Nodes(6)->GetName(), "");
  EXPECT_EQ(b->Nodes(6)->NodeCount(), 0);
  EXPECT_EQ(b->Nodes(7)->ReadAttributeString("Text"), "x<\"&'>\ny");
  EXPECT_EQ(back.SaveToString(), expected);
}

TEST(NativeXmlText, EmptyNamedElements) {
  // A document made without a name has a root with an empty one.
  EXPECT_EQ(TNativeXml().SaveToString(), kDecl + "</>");
  TNativeXml withChild;
  withChild.GetRoot()->WriteInteger("a", 1);
  EXPECT_EQ(withChild.SaveToString(), kDecl + "<><a>1</a></>");

  // Each text is what the writer makes of its tree, so reading and writing again gives it back.
  const char* texts[] = {
      "</>",
      "<><a>1</a></>",
      "<></></>",
      "<><></></></>",
      "<><><b/></></></>",
      "<>text</>",
      "<a></></a>",
      "<a><></></></a>",
      "< Index=\"1\"><x/></>",
      "< Index=\"1\"/>",
      "<><Effect Index=\"1\"><ClassName>T&lt;&gt;</ClassName></Effect><Effect Index=\"2\"/></>",
      "<a t=\"&lt;&gt;\">&lt;&gt;</a>",
  };
  // This compares texts only; the shape of the tree behind such a text is checked separately
  // below.
  for (const char* t : texts) EXPECT_EQ(roundTrip(kDecl + t), kDecl + t) << t;

  TNativeXml nested;
  // Two trees write this same text, since the spare </> could belong to the inner element or to
  // the root. The reader lets the first </> after b close the inner element, so the next one
  // becomes an empty second child of the root.
  nested.LoadFromString("<?xml version=\"1.0\"?><><><b/></></></>");
  ASSERT_EQ(nested.GetRoot()->NodeCount(), 2);
  EXPECT_EQ(nested.GetRoot()->Nodes(0)->NodeCount(), 1);
  EXPECT_EQ(nested.GetRoot()->Nodes(1)->NodeCount(), 0);

  // Texts that only look like tags are left alone.
  TNativeXml quoted;
  quoted.LoadFromString("<r a=\"&lt;&gt; </>\"><!-- <> </> --><![CDATA[<>]]></r>");
  EXPECT_EQ(quoted.GetRoot()->AttributeByName("a"), "<> </>");
  // The tag-like characters in the comment leave no trace, and those in the CDATA section become
  // the value unchanged.
  EXPECT_EQ(quoted.GetRoot()->GetValue(), "<>");
}

TEST(NativeXmlText, ReadableLayout) {
  TNativeXml doc("Selection");
  doc.SetXmlFormat(xfReadable);
  TXmlNode* shape = doc.GetRoot()->NodeNew("shape");
  shape->WriteString("ClassName", "TdtpRectangleShape");
  const std::vector<uint8_t> bytes = test::RandomBytes(100, 7);
  shape->BufferWrite(bytes.data(), bytes.size());
  doc.GetRoot()->NodeNew("empty");
  const std::string b64 = EncodeBase64(bytes.data(), bytes.size());
  // 100 bytes make 34 groups of at most three, and each group is coded as four characters.
  ASSERT_EQ(b64.size(), 136u);
  // Base64 is broken after 76 characters, here into lines of 76 and 60, indented like the element
  // that holds it, while the child elements stand one level deeper.
  const std::string expected = kDecl + "<Selection>\r\n\t<shape>\r\n\t" + b64.substr(0, 76) + "\r\n\t" +
                               b64.substr(76) +
                               "\r\n\t\r\n\t\t<ClassName>TdtpRectangleShape</ClassName>\r\n\t</shape>"
                               "\r\n\t<empty/>\r\n</Selection>";
  EXPECT_EQ(doc.SaveToString(), expected);

  TNativeXml back;
  back.LoadFromString(expected);
  TXmlNode* s = back.GetRoot()->NodeByName("shape");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ReadString("ClassName"), "TdtpRectangleShape");
  // The line breaks and tabs that the layout put into the base64 text do not count towards the
  // length.
  ASSERT_EQ(s->BufferLength(), bytes.size());
  std::vector<uint8_t> decoded(bytes.size());
  s->BufferRead(decoded.data(), decoded.size());
  EXPECT_EQ(decoded, bytes);
  EXPECT_EQ(back.GetRoot()->NodeCount(), 2);

  // White space of a value that stands alone is kept.
  TNativeXml blanks;
  blanks.LoadFromString("<r>\r\n\t<v>  </v>\r\n</r>");
  EXPECT_EQ(blanks.GetRoot()->ReadString("v"), "  ");
  // The white space between child elements is layout and does not become the root's value.
  EXPECT_EQ(blanks.GetRoot()->GetValue(), "");
}

TEST(NativeXmlBinary, Base64FormsAndShortBuffer) {
  const struct {
    const char* plain;
    const char* coded;
  } rfc[] = {{"", ""},
             {"f", "Zg=="},
             {"fo", "Zm8="},
             {"foo", "Zm9v"},
             {"foob", "Zm9vYg=="},
             {"fooba", "Zm9vYmE="},
             {"foobar", "Zm9vYmFy"}};
  for (const auto& c : rfc) {
    // The three lengths modulo 3 are all covered: one byte left over gives two padding signs, two
    // give one, none gives none.
    EXPECT_EQ(EncodeBase64(c.plain, std::strlen(c.plain)), c.coded);
    const auto d = DecodeBase64(c.coded);
    EXPECT_EQ(std::string(d.begin(), d.end()), c.plain);
  }
  EXPECT_EQ(DecodeBase64(" Zm9v\r\n\tYmFy "), (std::vector<uint8_t>{'f', 'o', 'o', 'b', 'a', 'r'}));
  // White space is skipped, but another character outside the alphabet is an error rather than
  // being passed over.
  EXPECT_THROW(DecodeBase64("Zm9v*"), EXmlError);

  TNativeXml doc("R");
  TXmlNode* n = doc.GetRoot()->NodeNew("Buffer");
  // The length is given apart because the data starts with a zero byte.
  n->BufferWrite("\0\1\2\3\4", 5);
  EXPECT_EQ(n->GetValue(), "AAECAwQ=");
  uint8_t out[8] = {};
  n->BufferRead(out, 5);
  EXPECT_EQ(out[4], 4);
  try {
    // The buffer holds five bytes, so asking for a sixth must throw rather than return a short
    // read.
    n->BufferRead(out, 6);
    FAIL() << "no error";
  } catch (const EXmlError& e) {
    EXPECT_STREQ(e.what(), "missing data in binary stream");
  }
  // The explicit length keeps the zero byte, at which a plain literal would end.
  n->SetBinaryString(std::string("ab\0c", 4));
  EXPECT_EQ(n->GetBinaryString(), std::string("ab\0c", 4));
  // With length zero a null pointer is accepted, and the old value is cleared.
  n->BufferWrite(nullptr, 0);
  EXPECT_EQ(n->GetValue(), "");
}

// Mode and style are stored as the ordinals of their enumerations, pmXor as 14 and psDot as 2, so
// reordering those types would change the meaning of saved documents.
TEST(NativeXmlValues, PenAndBrush) {
  TNativeXml doc("R");
  vcl::TPen pen;
  pen.SetColor(vcl::clBtnFace);
  pen.SetMode(vcl::pmXor);
  pen.SetStyle(vcl::psDot);
  pen.SetWidth(3);
  doc.GetRoot()->WritePen("Pen", pen);
  doc.GetRoot()->WritePen("Pen", pen);  // reused, not doubled
  vcl::TBrush brush;
  brush.SetColor(0x123456);
  brush.SetStyle(vcl::bsCross);
  doc.GetRoot()->WriteBrush("Brush", brush);
  EXPECT_EQ(doc.SaveToString(),
            kDecl +
                "<R><Pen><Color>$00F0F0F0</Color><Mode>14</Mode><Style>2</Style><Width>3</Width></Pen>"
                "<Brush><Color>$00123456</Color><Style>6</Style></Brush></R>");
  TNativeXml back;
  back.LoadFromString(doc.SaveToString());
  vcl::TPen p2;
  vcl::TBrush b2;
  back.GetRoot()->ReadPen("pen", p2);
  back.GetRoot()->ReadBrush("Brush", b2);
  // The system colour was resolved when written, so the pen comes back with the plain value. The
  // brush had a plain colour from the start and can be compared whole.
  EXPECT_EQ(p2.GetColor(), 0xF0F0F0);
  EXPECT_EQ(p2.GetMode(), vcl::pmXor);
  EXPECT_EQ(p2.GetStyle(), vcl::psDot);
  EXPECT_EQ(p2.GetWidth(), 3);
  EXPECT_EQ(b2, brush);
  // A missing element or child keeps what the pen has; an ordinal out of range too.
  vcl::TPen p3;
  // Loading again replaces the earlier tree, so the root has to be fetched anew.
  back.LoadFromString("<R><Pen><Mode>99</Mode><Width>5</Width></Pen></R>");
  back.GetRoot()->ReadPen("Pen", p3);
  back.GetRoot()->ReadPen("Missing", p3);
  EXPECT_EQ(p3.GetMode(), vcl::pmCopy);
  // Width still comes from the Pen element; reading the missing one after it did not reset the pen
  // to its defaults.
  EXPECT_EQ(p3.GetWidth(), 5);
}

TEST(NativeXmlNodes, TreeOperations) {
  TNativeXml doc("R");
  TXmlNode* r = doc.GetRoot();
  TXmlNode* a = r->NodeNew("a");
  r->NodeNew("b");
  r->NodeNew("A");
  // Two children match without regard to case, and the first of them is returned.
  EXPECT_EQ(r->NodeByName("A"), a);
  EXPECT_EQ(r->NodesByName("a").size(), 2u);
  EXPECT_EQ(r->NodeFindOrCreate("B"), r->Nodes(1));
  EXPECT_EQ(r->NodeFindOrCreate("c")->GetName(), "c");
  EXPECT_EQ(a->GetDocument(), &doc);
  // The root has depth 0, its child a depth 1 and the new node depth 2.
  EXPECT_EQ(a->NodeNew("deep")->TreeDepth(), 2);

  // Extracting hands ownership to the caller and cuts the whole subtree off from the document, not
  // just its top node; inserting joins all of it again.
  std::unique_ptr<TXmlNode> taken = r->NodeExtract(a);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->GetDocument(), nullptr);
  EXPECT_EQ(taken->Nodes(0)->GetDocument(), nullptr);
  EXPECT_EQ(r->NodeCount(), 3);
  TXmlNode* back = r->NodeInsert(0, std::move(taken));
  EXPECT_EQ(r->Nodes(0), back);
  EXPECT_EQ(back->Nodes(0)->GetDocument(), &doc);
  r->NodeDelete(0);
  // An index out of range is ignored.
  r->NodeDelete(99);
  EXPECT_EQ(r->NodeCount(), 3);
  r->AttributeAdd("x", "1");
  r->SetValue("v");
  r->Clear();
  // Clearing removes children, attributes and value, but the name stays.
  EXPECT_EQ(r->GetName(), "R");
  EXPECT_EQ(r->NodeCount(), 0);
  EXPECT_EQ(r->AttributeCount(), 0);
  EXPECT_EQ(r->GetValue(), "");
}

TEST(NativeXmlLoad, MalformedInputIsAnErrorAndChangesNothing) {
  TNativeXml doc("Keep");
  const char* bad[] = {"",       "   ",          "<a>",          "<a></b>", "<a x=\"1></a>",
                       "no xml", "<a>&bogus</a", "\xEF\xBB\xBF", "<",       "</>  </>"};
  for (const char* t : bad) {
    EXPECT_THROW(doc.LoadFromString(t), EXmlError) << t;
    // A failed load has to leave the old tree in place, so the document may give it up only after
    // the new text has proved good.
    EXPECT_EQ(doc.GetRoot()->GetName(), "Keep");
  }
  std::string deep;
  // The tags are balanced, so the nesting depth is the only thing wrong with this text.
  for (int k = 0; k < kXmlMaxDepth + 5; ++k) deep += "<a>";
  for (int k = 0; k < kXmlMaxDepth + 5; ++k) deep += "</a>";
  EXPECT_THROW(doc.LoadFromString(deep), EXmlError);
  // A byte-order mark, a document type and comments are passed over.
  doc.LoadFromString("\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE r [<!ELEMENT r ANY>]><!-- c --><r>1</r>");
  EXPECT_EQ(doc.GetRoot()->GetName(), "r");
  EXPECT_EQ(doc.GetRoot()->GetValue(), "1");
}

// The reader keeps to the length it is given: a text cut off inside an end tag, held in a buffer of
// exactly its size (AddressSanitizer sees a read past it) or viewed inside a larger one whose next
// byte would continue a name.
TEST(NativeXmlLoad, TextEndingInsideAnEndTagIsReadWithinItsLength) {
  for (const std::string cut : {"</", "<a></", "<a>x</ ", "<a><b/></\t\r\n"}) {
    SCOPED_TRACE(cut);
    // Unlike a string, the vector has no terminating zero after its last character that could stop
    // a reader running on.
    const std::vector<char> exact(cut.begin(), cut.end());
    TNativeXml doc("Keep");
    EXPECT_THROW(doc.LoadFromString(std::string_view(exact.data(), exact.size())), EXmlError);
    const std::string larger = cut + "9></a>";
    // The view ends where the cut does, although the characters behind it would go on with the
    // tag.
    EXPECT_THROW(doc.LoadFromString(std::string_view(larger).substr(0, cut.size())), EXmlError);
    EXPECT_EQ(doc.GetRoot()->GetName(), "Keep");
  }
}

TEST(NativeXmlFiles, SaveThroughTempFileAndLoad) {
  test::TempDir dir;
  const std::string name = dir.file("doc.xml");
  TNativeXml doc("Document");
  doc.GetRoot()->WriteFloat("RenderDpm", 11.811023622047244);
  doc.SaveToFile(name);
  doc.GetRoot()->WriteInteger("Second", 2);
  doc.SaveToFile(name);  // replaces the first
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  // A single entry shows that the second save replaced the first and that no temporary file was
  // left behind.
  EXPECT_EQ(entries, 1u);
  TNativeXml back;
  back.LoadFromFile(name);
  EXPECT_EQ(back.GetRoot()->ReadInteger("Second"), 2);
  rtl::TMemoryStream ms;
  back.SaveToStream(ms);
  // Writing leaves the stream at its end, and loading starts from the current position.
  ms.SetPosition(0);
  TNativeXml viaStream;
  viaStream.LoadFromStream(ms);
  EXPECT_EQ(viaStream.SaveToString(), doc.SaveToString());
  EXPECT_THROW(back.LoadFromFile(dir.file("missing.xml")), rtl::EFOpenError);
  // Saving does not create missing folders, and it fails with a different exception than opening
  // does.
  EXPECT_THROW(doc.SaveToFile(dir.file("no/such/folder/doc.xml")), rtl::EFCreateError);
}

// Every element here has a name, because the unnamed form used elsewhere is not well-formed XML
// and xmllint would reject it.
TEST(NativeXmlFiles, XmllintAcceptsKitDocument) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint missing";
  test::TempDir dir;
  TNativeXml doc("Document");
  TXmlNode* r = doc.GetRoot();
  r->WriteBool("ReadOnly", false);
  r->WriteInteger("ViewStyle", -3);
  r->WriteHex("HandleColor", -1, 8);
  r->WriteColor("GuideColor", vcl::clHighlight);
  r->WriteFloat("RenderDpm", 11.811023622047244);
  r->WriteFloat("Huge", std::numeric_limits<double>::infinity());
  r->WriteString("Name", "a&b<c>\"d'e\nline");
  r->WriteString("Empty", "");
  // The last character lies beyond 16 bits: a surrogate pair in the UTF-16 string has to become
  // one four-byte UTF-8 sequence.
  r->WriteUnicodeString("Wide", u"\u00e9\u20ac\U0001F600");
  r->WritePen("Pen", vcl::TPen());
  r->WriteBrush("Brush", vcl::TBrush());
  const auto bytes = test::RandomBytes(300, 3);
  r->NodeNew("Buffer")->BufferWrite(bytes.data(), bytes.size());
  TXmlNode* item = r->NodeNew("Shape");
  item->WriteAttributeInteger("Index", 1);
  item->WriteAttributeString("Note", "q\"<&>'\n");
  const std::string name = dir.file("kit.xml");
  doc.SaveToFile(name);
  // xmllint returns zero only if it could parse the file; the quotes hold the path together in the
  // shell.
  EXPECT_EQ(std::system(("xmllint --noout '" + name + "'").c_str()), 0);
  // The readable layout adds line breaks, tabs and wrapped base64, so it gets a check of its own.
  doc.SetXmlFormat(xfReadable);
  r->NodeNew("Readable")->BufferWrite(bytes.data(), bytes.size());
  doc.SaveToFile(name);
  EXPECT_EQ(std::system(("xmllint --noout '" + name + "'").c_str()), 0);
}
