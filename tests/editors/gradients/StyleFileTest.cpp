// test-label: gradients
// Text style files: what a save keeps, zlib and xmllint reading it, the older plain forms, and
// loading onto a shape as one undo step that keeps the hidden effects and changes nothing when the
// file is damaged.
#include "editors/gradients/StyleFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpCMYKEffect.h"
#include "shapes/effects/dtpFilterEffects.h"
#include "shapes/effects/dtpImageEnEffect.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/effects/dtpTransparentEffect.h"
#include "shapes/text/dtpPolygonText.h"
#include "tests/editors/FrameFixture.h"
#include "tests/support/TestSupport.h"

namespace vistrel::editors {
namespace {

// Checks style files from both ends: what is packed into them, and what loading one does to a
// shape in a document. Writing goes from a shape through StyleTextOf to WriteStyleFile. Reading
// goes through ReadStyleFile, or ParseStyle and MakeStyleEffects for bare text, to a list of
// effects, and LoadStyleOnto puts such a list on a shape as one undo step. Effects are compared as
// a string of names in order, so a wrong order fails as surely as a missing effect.
void writeText(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Effects by a letter each: i recipe, t transparent, s shadow, c CMYK, b blur.
void addEffects(TdtpEffectShape& shape, const std::string& letters) {
  for (char l : letters) {
    // A letter outside the list falls through to blur, so a typing slip in a test gives a blur and
    // not an error.
    TdtpEffectClass c = l == 'i'   ? TdtpImageEnEffect::StaticClass()
                        : l == 't' ? TdtpTransparentEffect::StaticClass()
                        : l == 's' ? TdtpShadowEffect::StaticClass()
                        : l == 'c' ? TdtpCMYKEffect::StaticClass()
                                   : TdtpBlurEffect::StaticClass();
    shape.EffectAddClass(c, true);
  }
}

std::string classes(const TdtpEffectShape& shape) {
  // Each name is followed by a semicolon, even an empty one, so the string also shows how many
  // effects there are.
  std::string s;
  for (int32_t i = 0; i < shape.GetEffectCount(); ++i) s += shape.GetEffects(i)->EffectName() + ";";
  return s;
}

struct TStyleFixture : test::TFrameFixture {
  test::TempDir dir;
  TdtpRectangleShape* shape = add("R");

  std::string saveStyle(const std::string& letters, float deltaX = 7) {
    // The source shape belongs to no document, so preparing a style file adds nothing to the undo
    // list that the tests count.
    TdtpRectangleShape source;
    addEffects(source, letters);
    // deltaX marks the shadow as the one from the file, which lets the loading test tell it from a
    // freshly made shadow.
    for (int32_t i = 0; i < source.GetEffectCount(); ++i)
      if (auto* s = dynamic_cast<TdtpShadowEffect*>(source.GetEffects(i))) s->SetDeltaX(deltaX);
    const std::string file = dir.file(letters + ".vsy");
    WriteStyleFile(StyleTextOf(source), file);
    return file;
  }
};

TEST(StyleFile, SaveKeepsOnlyTheLookAndOutsideToolsReadIt) {
  TStyleFixture f;
  // Of recipe, shadow and CMYK only the shadow is part of a style, which is why the query below
  // finds a single child.
  const std::string file = f.saveStyle("isc");
  const std::string python = test::PythonWith("zlib");
  ASSERT_FALSE(python.empty());
  std::string text;
  ASSERT_TRUE(test::RunCommand(python + " -c 'import sys, zlib; sys.stdout.write(zlib.decompress(open(sys.argv[1], \"rb\").read())"
                                        ".decode(\"utf-8\"))' " + file, text));
  // Unlike a gradient preset, a packed style starts with an XML declaration.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text;
  // xmllint wants the nameless root named.
  std::string named = text;
  // The root follows the declaration, so its place is searched for and not taken as 0; the closing
  // tag is looked for from the end.
  named.replace(named.find("<>"), 2, "<r>");
  named.replace(named.rfind("</>"), 3, "</r>");
  writeText(f.dir.file("style.xml"), named);
  std::string out;
  ASSERT_TRUE(test::RunCommand("xmllint --xpath 'concat(count(/r/*), \"|\", /r/Effect/@Index, \"|\", "
                               "/r/Effect/ClassName)' " + f.dir.file("style.xml"), out));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  EXPECT_EQ(out, "1|1|TdtpShadowEffect");
}

TEST(StyleFile, SavingATextWritesItsLookAndAPreviewOfLetters) {
  TStyleFixture f;
  auto* text = f.add<TdtpPolygonText>("T", 10, 10, 40, 10);
  text->SetText(u"Long text");
  addEffects(*text, "isc");
  // Clears what the setup recorded, so that the count of 0 after saving speaks for SaveStyle
  // alone.
  f.clearUndo();
  std::vector<int32_t> steps;
  SaveStyle(*text, f.dir.file("look.vsy"), [&](int32_t step) { steps.push_back(step); });
  // The progress callback must count from 1 to 9 without a gap or a repeat.
  EXPECT_EQ(steps, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(classes(*text), "ImageEn;Shadow;CMYK;");  // the focused shape keeps its own
  std::string names;
  // The file holds less than the shape: the recipe and the CMYK effect stay behind, while the
  // check above shows that the shape itself did not lose them.
  for (const auto& e : ReadStyleFile(f.dir.file("look.vsy"))) names += e->EffectName() + ";";
  EXPECT_EQ(names, "Shadow;");
  EXPECT_EQ(f.doc.GetUndoCount(), 0);

  std::string out;
  // The preview is written beside the style under the same name with the extension .jpg.
  ASSERT_TRUE(test::RunCommand("identify -format '%m %w %h' " + f.dir.file("look.jpg"), out));
  EXPECT_EQ(out, "JPEG 100 100");
  // Dark letters on white: the mean is well below white, the brightest pixel white.
  ASSERT_TRUE(test::RunCommand("convert " + f.dir.file("look.jpg") +
                                   " -colorspace gray -format '%[fx:mean<0.95] %[fx:maxima>0.97]' info:",
                               out));
  EXPECT_EQ(out, "1 1");
}

TEST(StyleFile, OlderPlainFormsAreRead) {
  TdtpShadowEffect shadow;
  std::unique_ptr<xml::TNativeXml> one = std::make_unique<xml::TNativeXml>("Effect");
  shadow.SaveToXml(one->GetRoot());
  const std::string effect = one->GetRoot()->WriteToString();  // <Effect><ClassName>...</Effect>
  // Cuts off the 8 characters of <Effect> and the 9 of </Effect>, which fits only while the root
  // is written without attributes.
  const std::string bare = effect.substr(8, effect.size() - 8 - 9);
  const std::string bom = "\xEF\xBB\xBF";
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  struct TCase {
    std::string text;
    const char* classes;
  } cases[] = {
      {bom + effect, "Shadow;"},
      {bom + bare, "Shadow;"},  // the bare elements of one effect
      {bare, "Shadow;"},
      {bom + "<Effect Index=\"1\"><ClassName>TdtpNoSuchEffect</ClassName></Effect>", ";"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    std::string names;
    // A class that is not known gives no exception but an entry with an empty name, hence the lone
    // semicolon expected in the last row.
    for (const auto& e : MakeStyleEffects(*ParseStyle(c.text))) names += e->EffectName() + ";";
    EXPECT_EQ(names, c.classes);
  }
  // A packed text with its own declaration and another root: re-wrapped without the declaration.
  test::TempDir dir;
  WriteStyleFile(declaration + "<Styles>" + effect + effect + "</Styles>", dir.file("w.vsy"));
  EXPECT_EQ(ReadStyleFile(dir.file("w.vsy")).size(), 0u);  // its effects lie a level down
  WriteStyleFile(declaration + "<Stylik>" + effect + effect + "</Stylik>", dir.file("s.vsy"));
  // Stylik is taken as the root itself, so its two effects lie directly under it and both are
  // found.
  EXPECT_EQ(ReadStyleFile(dir.file("s.vsy")).size(), 2u);
}

TEST(StyleFile, LoadingIsOneStepKeepsHiddenEffectsAndReplacesTheRest) {
  TStyleFixture f;
  const std::string file = f.saveStyle("sb");
  // The shape mixes both kinds: recipe and transparent must survive a load, blur and CMYK must go.
  addEffects(*f.shape, "itbc");
  f.clearUndo();
  LoadStyleOnto(*f.shape, file);
  // The kept effects come first in their old order, then those of the file. CMYK is gone although
  // the file has nothing in its place.
  EXPECT_EQ(classes(*f.shape), "ImageEn;Transparent;Shadow;Blur;");
  EXPECT_EQ(static_cast<TdtpShadowEffect*>(f.shape->GetEffects(2))->GetDeltaX(), 7);
  LoadStyleOnto(*f.shape, file);
  // Loading again replaces the shadow and blur of the first load; they do not pile up.
  EXPECT_EQ(classes(*f.shape), "ImageEn;Transparent;Shadow;Blur;");
  EXPECT_EQ(f.steps(), 2);
  f.doc.Undo();
  f.doc.Undo();
  // Two loads made two steps, and undoing both brings back the replaced effects in their old
  // order.
  EXPECT_EQ(classes(*f.shape), "ImageEn;Transparent;Blur;CMYK;");
}

TEST(StyleFile, DamagedFileLeavesTheShapeAsItWas) {
  TStyleFixture f;
  addEffects(*f.shape, "sb");
  f.clearUndo();
  const std::string good = f.saveStyle("s");
  std::vector<uint8_t> bytes = test::ReadFileBytes(good);
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
  std::vector<uint8_t> flipped = bytes;
  // Changes four bits of one byte in the middle. The length stays right, so the damage must show
  // in unpacking, where zlib also compares a checksum.
  flipped[flipped.size() / 2] ^= 0x55;
  // One element here and MaxStoredEffects more from the loop make one effect too many. It is plain
  // text, so the limit has to hold for unpacked files as well.
  std::string many = "\xEF\xBB\xBF<Effect/>";
  for (int i = 0; i < TdtpEffectShape::MaxStoredEffects; ++i) many += "<Effect/>";
  const std::vector<std::vector<uint8_t>> cases = {
      cut, flipped, {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'y', 'l', 'e'},
      std::vector<uint8_t>(many.begin(), many.end()),
      std::vector<uint8_t>(MaxStyleFileBytes + 1, 0x78)};
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    test::WriteFileBytes(f.dir.file("bad.vsy"), cases[i]);
    try {
      LoadStyleOnto(*f.shape, f.dir.file("bad.vsy"));
      ADD_FAILURE() << "loaded";
    } catch (const EStyleFileError& e) {
      EXPECT_NE(std::string(e.what()).find("bad.vsy"), std::string::npos) << e.what();
    }
    // Compared after each case on the same shape, so a failed load may not remove the old effects
    // before the file has proved readable.
    EXPECT_EQ(classes(*f.shape), "Shadow;Blur;");
    // An empty step would also count here, so a refused file must leave nothing to undo.
    EXPECT_EQ(f.doc.GetUndoCount(), 0);
  }
}

TEST(StyleFile, InflatedSizeIsBounded) {
  // Zeros pack a thousandfold: a small file claiming far more text than a style holds.
  test::TempDir dir;
  // One character above the limit for unpacked text; writing does not refuse it, so the reader has
  // to.
  WriteStyleFile(std::string(MaxStyleTextBytes + 1, ' '), dir.file("bomb.vsy"));
  // Makes sure that the packed file is below the limit for files, so the refusal on the next line
  // cannot come from that check.
  EXPECT_LT(test::ReadFileBytes(dir.file("bomb.vsy")).size(), MaxStyleFileBytes);
  EXPECT_THROW(ReadStyleFile(dir.file("bomb.vsy")), EStyleFileError);
}

}  // namespace
}  // namespace vistrel::editors
