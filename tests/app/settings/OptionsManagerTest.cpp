// test-label: settings
#include "app/settings/OptionsManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "platform/ini/IniFiles.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

using test::TempDir;

// Returns the bytes as they are, with no newline or encoding conversion, so the comparisons below
// are exact.
std::string readText(const std::string& file) {
  const auto bytes = test::ReadFileBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

void writeText(const std::string& file, const std::string& text) {
  test::WriteFileBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
}

// Runs python3 with a script and returns what it printed.
std::string runPython(const std::string& script, const std::string& arg) {
  // The script and the argument stand in single quotes, so neither may contain one; kDumpIni uses
  // double quotes for that reason. Python's error text joins the output and so shows up in a
  // failed comparison.
  const std::string command = "python3 -c '" + script + "' '" + arg + "' 2>&1";
  // The deleter closes the pipe and waits for python3 on every way out. When popen fails the
  // pointer is null, the loop is skipped and the result is empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  char buf[4096];
  size_t n;
  while (pipe && (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
  return out;
}

// Every section and key as configparser reads them, one "[section] key=value" a line.
const char* const kDumpIni =
    "import configparser, sys\n"
    "p = configparser.ConfigParser(interpolation=None, strict=True)\n"
    "p.optionxform = str\n"
    "p.read(sys.argv[1], encoding=\"utf-8\")\n"
    "for s in p.sections():\n"
    "    for k, v in p.items(s):\n"
    "        print(\"[%s] %s=%s\" % (s, k, v))\n";

// One variable for each kind the manager stores. Byte 200 and Word 60000 would turn negative if
// read as signed, and Text holds '=' and ';', which have a meaning of their own in ini files.
struct TSettings {
  bool Flag = true;
  uint8_t Byte = 200;
  uint16_t Word = 60000;
  int32_t Int = -123456;
  vcl::TColor Colour = 0x00FF8040;
  std::string Text = "zażółć = gęślą; jaźń";
  std::u16string Wide = u"Вистрел ☺";
  float Single = 0.1f;
  double Double = 1.0 / 3.0;
  gr32::TRect Rect{-5, 10, 800, 600};
  TFont Font;

  // The manager keeps these addresses, so the object must stay in place for as long as the manager
  // loads or saves. The order of the calls is the order of the new keys in the file.
  void Register(TOptionsManager& m) {
    m.Add(&Flag, "Kinds", "Flag");
    m.Add(&Byte, "Kinds", "Byte");
    m.Add(&Word, "Kinds", "Word");
    m.Add(&Int, "Kinds", "Int");
    m.Add(&Colour, "Kinds", "Colour");
    m.Add(&Text, "Kinds", "Text");
    m.Add(&Wide, u"Kinds", u"Wide");
    m.Add(&Single, "Kinds", "Single");
    m.Add(&Double, "Kinds", "Double");
    m.Add(&Rect, "Kinds", "Rect");
    m.Add(&Font, "Kinds", "Font");
  }
};

TEST(OptionsManager, EveryKindRoundTripsAndConfigparserReadsIt) {
  TempDir dir;
  const std::string file = dir.file("Vistrel.ini");
  // The section and key already in the file belong to no registered option. Saving must keep both
  // and put its own keys after Old.
  writeText(file, "[Foreign]\nkeep=me\n\n[Kinds]\nOld=1\n");
  TSettings saved;
  saved.Font.SetName("DejaVu Sans");
  saved.Font.SetSize(11);
  saved.Font.SetColor(0x123456);
  saved.Font.SetStyle(fsBold | fsUnderline);
  {
    TOptionsManager m;
    saved.Register(m);
    m.SaveToIni(file);
  }
  TSettings loaded;
  // The fields are moved off their defaults, which equal the saved values, so that only the file
  // can bring those back. Font needs no reset, because it was the saved one that was changed.
  loaded.Flag = false;
  loaded.Byte = loaded.Word = 0;
  loaded.Int = loaded.Colour = 0;
  loaded.Text.clear();
  loaded.Wide.clear();
  loaded.Single = 0;
  loaded.Double = 0;
  loaded.Rect = {};
  TOptionsManager m;
  loaded.Register(m);
  m.LoadFromIni(file);
  EXPECT_TRUE(m.LoadNote().empty());
  EXPECT_EQ(loaded.Flag, true);
  EXPECT_EQ(loaded.Byte, 200);
  EXPECT_EQ(loaded.Word, 60000);
  EXPECT_EQ(loaded.Int, -123456);
  EXPECT_EQ(loaded.Colour, 0x00FF8040);
  EXPECT_EQ(loaded.Text, saved.Text);
  EXPECT_EQ(loaded.Wide, saved.Wide);
  // Exact comparison is meant: the file holds 0.1 and 0.3333333333333333, digits enough to read
  // back the same float and double.
  EXPECT_EQ(loaded.Single, 0.1f);
  EXPECT_EQ(loaded.Double, 1.0 / 3.0);
  EXPECT_EQ(loaded.Rect.Left, -5);
  EXPECT_EQ(loaded.Rect.Bottom, 600);
  EXPECT_EQ(loaded.Font.GetName(), "DejaVu Sans");
  EXPECT_EQ(loaded.Font.GetSize(), 11);
  EXPECT_EQ(loaded.Font.GetColor(), 0x123456);
  EXPECT_EQ(loaded.Font.GetStyle(), fsBold);  // underline is no stored bit

  // A rectangle is stored as four keys and a font as five, each with the option's name in front.
  // Colours are written in decimal: 0x00FF8040 is 16744512 and 0x123456 is 1193046.
  EXPECT_EQ(runPython(kDumpIni, file),
            "[Foreign] keep=me\n"
            "[Kinds] Old=1\n"
            "[Kinds] Flag=1\n"
            "[Kinds] Byte=200\n"
            "[Kinds] Word=60000\n"
            "[Kinds] Int=-123456\n"
            "[Kinds] Colour=16744512\n"
            "[Kinds] Text=zażółć = gęślą; jaźń\n"
            "[Kinds] Wide=Вистрел ☺\n"
            "[Kinds] Single=0.1\n"
            "[Kinds] Double=0.3333333333333333\n"
            "[Kinds] Rect_Left=-5\n"
            "[Kinds] Rect_Top=10\n"
            "[Kinds] Rect_Right=800\n"
            "[Kinds] Rect_Bottom=600\n"
            "[Kinds] Font_Name=DejaVu Sans\n"
            "[Kinds] Font_Size=11\n"
            "[Kinds] Font_Color=1193046\n"
            "[Kinds] Font_Bold=1\n"
            "[Kinds] Font_Italic=0\n");
}

TEST(OptionsManager, ReadingCutsToTheVariableAndKeepsDefaults) {
  TempDir dir;
  const std::string file = dir.file("a.ini");
  writeText(file,
            "[S]\nbyte=300\nword=70000\nneg=-1\nbool=7\nsingle=2,5\nbadint=12abc\nhuge=1e300\n"
            "font_Bold=1\nfont_Italic=1\n");
  // Each variable starts with a value other than the one in the file, so a kept default can be
  // told from a read value.
  uint8_t byte = 1, neg = 1;
  uint16_t word = 1;
  bool flag = false;
  float single = 0, huge = 4;
  int32_t bad = 9, missing = 8;
  TFont font;
  font.SetStyle(fsUnderline);
  TOptionsManager m;
  m.Add(&byte, "S", "byte");
  m.Add(&word, "S", "word");
  m.Add(&neg, "S", "neg");
  m.Add(&flag, "S", "bool");
  m.Add(&single, "S", "single");
  m.Add(&bad, "S", "badint");
  m.Add(&missing, "S", "missing");
  m.Add(&huge, "S", "huge");
  m.Add(&font, "S", "font");
  m.LoadFromIni(file);
  // An integer too large for its variable loses the high bits: 300 - 256 = 44 and 70000 - 65536 =
  // 4464. In the same way -1 becomes 255 in a byte.
  EXPECT_EQ(byte, 44);
  EXPECT_EQ(word, 4464);
  EXPECT_EQ(neg, 255);
  EXPECT_TRUE(flag);
  // A decimal comma is accepted, so "2,5" reads as 2.5.
  EXPECT_EQ(single, 2.5f);
  // The leading 12 of "12abc" is not taken; text that is not wholly a number leaves the variable
  // alone.
  EXPECT_EQ(bad, 9);
  EXPECT_EQ(missing, 8);
  // 1e300 is beyond the range of a float, so the variable keeps its 4 and does not become
  // infinite.
  EXPECT_EQ(huge, 4);
  // The stored bits are merged into the style: bold and italic come from the file, and the
  // underline set beforehand survives because no key speaks for it.
  EXPECT_EQ(font.GetStyle(), fsUnderline | fsBold | fsItalic);
  EXPECT_EQ(font.GetName(), "Tahoma");
}

TEST(OptionsManager, RegistrationRules) {
  TOptionsManager m;
  bool a = true, b = false;
  int32_t i = 3;
  // Add returns the item's index. An empty section becomes "Options", and an empty name is built
  // from that index in four digits. Named items count too, so the third item is Option0002.
  EXPECT_EQ(m.Add(&a, "", ""), 0);
  EXPECT_EQ(m.Add(&i, "Named", "Key"), 1);
  EXPECT_EQ(m.Add(&b, "", ""), 2);
  EXPECT_EQ(m.GetItems(0)->Section, "Options");
  EXPECT_EQ(m.GetItems(0)->Ident, "Option0000");
  EXPECT_EQ(m.GetItems(2)->Ident, "Option0002");
  EXPECT_EQ(m.GetItems(1)->DataType, odInteger);
  EXPECT_EQ(m.GetItems(3), nullptr);
  EXPECT_EQ(m.GetItems(-1), nullptr);

  // Returns the text of the EOptionsError that a call throws. The text "no error" makes a missing
  // throw fail the comparison.
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const EOptionsError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { m.Add(static_cast<bool*>(nullptr), "", ""); }), "Reference is not assigned");
  EXPECT_EQ(message([&] { m.Add(static_cast<TPersistent*>(nullptr), "", ""); }), "Reference is not assigned");
  // Even a subclass that adds nothing to TFont is refused, as the manager goes by the exact type.
  // The refused calls leave Count at 3.
  struct TBoldFont : TFont {};
  TBoldFont derived;
  TPersistent other;
  EXPECT_EQ(message([&] { m.Add(&derived, "", ""); }), "Unknown option type");
  EXPECT_EQ(message([&] { m.Add(&other, "", ""); }), "Unknown option type");
  EXPECT_EQ(m.Count(), 3);

  TempDir dir;
  m.SaveToIni(dir.file("o.ini"));
  // Items are grouped by section in order of first use, so Option0002 is written before Key
  // although it was registered after it.
  EXPECT_EQ(readText(dir.file("o.ini")), "[Options]\nOption0000=1\nOption0002=0\n\n[Named]\nKey=3\n");

  // An index out of range is ignored, without an exception.
  m.Delete(7);
  m.Delete(-1);
  EXPECT_EQ(m.Count(), 3);
  // The later items move down by one, so indexes returned by Add before a deletion no longer fit.
  m.Delete(0);
  EXPECT_EQ(m.GetItems(0)->Ident, "Key");
}

TEST(OptionsManager, UnknownKindStopsSavingBeforeTheFileIsWritten) {
  TempDir dir;
  const std::string file = dir.file("s.ini");
  writeText(file, "[S]\nfirst=0\n");
  int32_t first = 1, date = 2, last = 3;
  TOptionsManager m;
  m.Add(&first, "S", "first");
  m.Add(&date, "S", "date");
  m.Add(&last, "S", "last");
  for (TOptionsDataType kind : {odDateTime, odPoint, odStrings}) {
    // The kind is changed by hand on an item registered as an integer, to reach kinds that neither
    // saving nor loading handles.
    m.GetItems(1)->DataType = kind;
    EXPECT_THROW(m.SaveToIni(file), EOptionsError);
    // The item before the unknown one had a new value, yet the file is unchanged: nothing is
    // written until all items have been converted.
    EXPECT_EQ(readText(file), "[S]\nfirst=0\n");
    // Loading stops at the same item: the one before it is read, the one after it is not.
    writeText(file, "[S]\nfirst=10\nlast=30\n");
    // Without this reset, the 10 read in one round would satisfy the check in the next even if
    // nothing was read.
    first = 1;
    EXPECT_THROW(m.LoadFromIni(file), EOptionsError);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 3);
    writeText(file, "[S]\nfirst=0\n");
  }
}

TEST(OptionsManager, RemoveObjectRefsLeavesTheOthersInOrder) {
  TOptionsManager m;
  TFont f1, f2;
  int32_t i = 0;
  std::string s;
  m.Add(&f1, "S", "f1");
  m.Add(&i, "S", "i");
  m.Add(&f2, "S", "f2");
  m.Add(&s, "S", "s");
  // The fonts at 0 and 2 go and the remaining items close up, so i moves from 1 to 0 and s from 3
  // to 1.
  m.RemoveObjectRefs();
  ASSERT_EQ(m.Count(), 2);
  EXPECT_EQ(m.GetItems(0)->Ident, "i");
  EXPECT_EQ(m.GetItems(1)->Ident, "s");
}

TEST(OptionsManager, SaveGoesToTheFileLastLoaded) {
  TempDir dir;
  int32_t v = 5;
  {
    TOptionsManager m;
    m.Add(&v, "S", "v");
    // With no file loaded yet, Save has no name to write to; it neither throws nor makes one up.
    m.Save();
    EXPECT_EQ(m.GetFileName(), "");
    // The name is remembered although the file does not exist, so the next Save creates it.
    m.LoadFromIni(dir.file("a.ini"));  // missing: v stays
    EXPECT_EQ(v, 5);
    v = 6;
    m.Save();
    EXPECT_EQ(readText(dir.file("a.ini")), "[S]\nv=6\n");
    v = 7;
    // The destructor now saves, at the end of this block. It reads v through the stored address,
    // so v is declared outside the block.
    m.SetSaveOnExit(true);
  }
  EXPECT_EQ(readText(dir.file("a.ini")), "[S]\nv=7\n");
}

// A damaged settings file gives the defaults and a note; saving keeps the old bytes aside.
TEST(OptionsManager, DamagedFileGivesDefaults) {
  TempDir dir;
  const std::string file = dir.file("Vistrel.ini");
  // The bytes FF and FE cannot occur in UTF-8, so the file is rejected as a whole.
  writeText(file, "[S]\nv=\xff\xfe\n");
  int32_t v = 5;
  TOptionsManager m;
  m.Add(&v, "S", "v");
  m.LoadFromIni(file);
  EXPECT_EQ(v, 5);
  EXPECT_NE(m.LoadNote().find("not UTF-8"), std::string::npos);
  // Saving replaces the damaged file, and its old bytes must reach the .damaged copy unchanged.
  m.Save();
  EXPECT_EQ(readText(file), "[S]\nv=5\n");
  EXPECT_EQ(readText(file + ".damaged"), "[S]\nv=\xff\xfe\n");
}

}  // namespace
}  // namespace vistrel::app
