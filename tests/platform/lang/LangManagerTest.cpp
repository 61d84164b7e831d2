// test-label: settings
#include "platform/lang/LangManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "platform/ini/IniFiles.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace vistrel::lang {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The path ends in a slash, so file names are appended to it directly.
const std::string kLangFolder = VISTREL_SOURCE_DIR "/resources/lang/";

void writeText(const std::string& file, const std::string& text) {
  // The stream is a temporary, closed at the end of the statement, so the manager can open the
  // complete file straight after. An existing file is replaced.
  std::ofstream(file, std::ios::binary) << text;
}

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The conversions of a format text, in order ("%d%s" -> "ds").
std::string conversions(const std::string& text) {
  // Group 2 is the conversion letter; flags, width and precision are matched but dropped, since
  // the letter decides the kind of argument. "%.2f mm or %g" gives "fg", and "%%" gives nothing
  // because it takes no argument.
  static const std::regex conversionPattern("%[-+ #0]*[0-9]*(\\.[0-9]+)?([a-zA-Z%])");
  std::string out;
  for (std::sregex_iterator it(text.begin(), text.end(), conversionPattern), end; it != end; ++it)
    if ((*it)[2] != "%") out += (*it)[2].str();
  return out;
}

struct TNotes {
  std::vector<std::string> Lines;
  std::function<void(const std::string&)> Sink() {
    // The function keeps a pointer to this object, so the notes must stay in place for as long as
    // the manager may call it.
    return [this](const std::string& s) { Lines.push_back(s); };
  }
};

// Every constant the program's code asks for by name is in the English file.
TEST(LangManager, EnglishHoldsEveryConstantTheCodeAsksFor) {
  // Finds calls whose first argument is a literal, even when it stands on the next line. A name
  // put together at run time is not seen.
  static const std::regex call(R"re(\bLang(?:Constant|Format)\s*\(\s*"([^"]+)")re");
  std::set<std::string> asked;
  for (const char* folder : {"app", "platform", "docengine", "shapes", "printing", "editors"}) {
    const fs::path root = fs::path(VISTREL_SOURCE_DIR) / folder;
    // A folder that does not exist is passed over, so the check after the walk guards against
    // having searched nothing.
    if (!fs::exists(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string text = readText(entry.path());
      for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
        asked.insert((*it)[1]);
    }
  }
  // LangWarningIndex asks for "warning" through LangConstant, so the walk finds at least that.
  ASSERT_TRUE(asked.count("warning"));
  TLangManager manager;
  TNotes notes;
  manager.SetNoteSink(notes.Sink());
  ASSERT_TRUE(manager.Open(kLangFolder));
  for (const std::string& key : asked) EXPECT_TRUE(manager.HasConstant(key)) << key;
  // The sink was set before Open, so a complaint about the English file itself would also show
  // here.
  EXPECT_TRUE(notes.Lines.empty());
}

// Each shipped language has the English keys, no more, and the same format conversions, so a
// translation never asks for an argument its caller does not give.
TEST(LangManager, ShippedLanguagesMatchEnglish) {
  auto constants = [](const std::string& file) {
    const ini::TMemIniFile ini(file);
    EXPECT_EQ(ini.GetLoadState(), ini::TIniLoadState::lsLoaded) << file;
    std::map<std::string, std::string> out;
    std::set<std::string> lower;
    for (const auto& [key, text] : ini.ReadSectionValues("Constants")) {
      // Lookup ignores case, so two keys that differ only in case would hide one another; the
      // lower-case set catches them.
      EXPECT_TRUE(lower.insert(rtl::LowerCase(key)).second) << "twice: " << key;
      out.emplace(key, text);
    }
    return out;
  };
  const auto english = constants(kLangFolder + kDefaultLanguageFile);
  EXPECT_GT(english.size(), 100u);
  TLangManager manager;
  const auto languages = manager.ScanLanguages(kLangFolder);
  // The count is exact: another language file in the folder fails here until the test knows it.
  ASSERT_EQ(languages.size(), 2u);
  EXPECT_EQ(languages[0].Name, "English");
  EXPECT_EQ(languages[0].Id, 1033);
  EXPECT_EQ(languages[1].Name, "Polski");
  EXPECT_EQ(languages[1].Id, 1045);
  for (const TLanguageInfo& info : languages) {
    SCOPED_TRACE(info.FileName);
    const auto translated = constants(info.FileName);
    for (const auto& [key, text] : english) {
      // This map does respect case, so a translation must also spell the key as English does.
      const auto it = translated.find(key);
      if (it == translated.end()) {
        ADD_FAILURE() << "missing " << key;
        continue;
      }
      // The order counts as well: "%s %d" gives "sd" and "%d %s" gives "ds", which would hand the
      // arguments over wrongly.
      EXPECT_EQ(conversions(it->second), conversions(text)) << key;
    }
    // Each English key was looked for above, so with none missing, equal sizes mean that the
    // translation has no keys of its own.
    EXPECT_EQ(translated.size(), english.size());
  }
  ASSERT_TRUE(manager.Open(kLangFolder));
  // The value is 0 in English and 9 in Polish, which shows which file is answering.
  EXPECT_EQ(manager.Constant("warning"), "0");
  ASSERT_TRUE(manager.LoadLanguage(languages[1].FileName));
  EXPECT_EQ(manager.Constant("warning"), "9");
  EXPECT_EQ(manager.Constant("dlgcancel"), "Anuluj");
  EXPECT_EQ(manager.Format("deleter", {int64_t{3}}), "Czy na pewno usunąć zaznaczone obiekty (3)?");
}

// Starts each test from a small English file in its own folder, with the notes collected. Tests
// add or replace language files there and load them through the same manager.
class LangFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    writeText(Dir.file("english.lng"),
              "[Language]\nName=English\nId=1033\n[Constants]\nwarning=0\nhello=Hello\n"
              "deleter=Delete %d objects?\nmulti=Line one\\nLine two \\\\ \\q\n");
    Manager.SetNoteSink(Notes.Sink());
    ASSERT_TRUE(Manager.Open(Dir.path().string()));
  }
  TempDir Dir;
  // Declared before Manager and so destroyed after it, which keeps the sink's target alive for the
  // manager's whole life.
  TNotes Notes;
  TLangManager Manager;
};

TEST_F(LangFiles, MissingConstantGivesItsNameAndIsNotedOnce) {
  EXPECT_EQ(Manager.Constant("HELLO"), "Hello");
  // In the file, \n stands for a line break and a doubled backslash for one; an unknown pair such
  // as \q stays as written.
  EXPECT_EQ(Manager.Constant("multi"), "Line one\nLine two \\ \\q");
  EXPECT_EQ(Manager.Constant("strNowhere"), "strNowhere");
  EXPECT_EQ(Manager.Constant("strNowhere"), "strNowhere");
  // The second request gives the name again but adds no second note.
  ASSERT_EQ(Notes.Lines.size(), 1u);
  EXPECT_NE(Notes.Lines[0].find("\"strNowhere\""), std::string::npos);
}

TEST_F(LangFiles, TranslationLiesOverEnglish) {
  writeText(Dir.file("polish.lng"),
            "[Language]\nName=Polski\nId=1045\n[Constants]\nwarning=9\nhello=Cześć\n");
  ASSERT_TRUE(Manager.LoadLanguage(Dir.file("polish.lng")));
  EXPECT_EQ(Manager.LanguageName(), "Polski");
  EXPECT_EQ(Manager.LanguageId(), 1045);
  EXPECT_EQ(Manager.Constant("hello"), "Cześć");
  // The Polish file lacks this key, so the English text shows through.
  EXPECT_EQ(Manager.Constant("deleter"), "Delete %d objects?");
}

TEST_F(LangFiles, DamagedLanguageFileChangesNothing) {
  writeText(Dir.file("bad.lng"), "[Language]\nName=Bad\n[Constants]\nhello=Hall\xe5\n");
  // The byte E5 followed by a line end is not valid UTF-8, so the whole file is refused and the
  // texts in use stay.
  EXPECT_FALSE(Manager.LoadLanguage(Dir.file("bad.lng")));
  EXPECT_FALSE(Manager.LoadLanguage(Dir.file("gone.lng")));
  EXPECT_EQ(Manager.Constant("hello"), "Hello");
  EXPECT_EQ(Manager.LanguageName(), "English");
  // One note for the damaged file and one for the missing one.
  ASSERT_EQ(Notes.Lines.size(), 2u);
  EXPECT_NE(Notes.Lines[0].find("not UTF-8"), std::string::npos);
  // A scan leaves it out and says why.
  const auto found = Manager.ScanLanguages(Dir.path().string());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Name, "English");
}

TEST_F(LangFiles, NoEnglishFileStillAnswers) {
  TempDir empty;
  EXPECT_FALSE(Manager.Open(empty.path().string()));
  // The failed Open also drops the texts loaded in SetUp: the answer is the name "hello", no
  // longer "Hello".
  EXPECT_EQ(Manager.Constant("hello"), "hello");
  EXPECT_EQ(Manager.Format("deleter", {int64_t{2}}), "deleter");
}

// A format constant is formatted with its own arguments only: a translation that wants other
// arguments falls back to English, and a text that fits none is shown as it stands.
TEST_F(LangFiles, FormatConstantUsesOnlyItsOwnArguments) {
  EXPECT_EQ(Manager.Format("deleter", {int64_t{4}}), "Delete 4 objects?");
  writeText(Dir.file("x.lng"),
            "[Language]\nName=X\n[Constants]\ndeleter=Usuń %s %s %n?\nhello=%999999999d\n");
  ASSERT_TRUE(Manager.LoadLanguage(Dir.file("x.lng")));
  Notes.Lines.clear();
  // The translation wants two strings and a %n, but one number is given, so the English text is
  // used.
  EXPECT_EQ(Manager.Format("deleter", {int64_t{4}}), "Delete 4 objects?");
  // The huge width makes the translation unusable; the English "Hello" has no conversion and
  // ignores the argument.
  EXPECT_EQ(Manager.Format("hello", {int64_t{1}}), "Hello");
  // A string fits neither the translation nor the English %d, so the translation is shown
  // unformatted.
  EXPECT_EQ(Manager.Format("deleter", {std::string("x")}), "Usuń %s %s %n?");
  // Each of the three calls leaves its own note.
  EXPECT_EQ(Notes.Lines.size(), 3u);
}

// A language says how it writes a decimal number; a file that says nothing, or something that is
// no mark, writes a point.
TEST_F(LangFiles, NumbersInAFormatAreWrittenAsTheLanguageWritesThem) {
  writeText(Dir.file("english.lng"), "[Language]\nName=English\n[Constants]\nsize=%.2f mm or %g\n");
  const struct {
    const char* Line;
    const char* Expected;
  } cases[] = {
      {"DecimalSeparator=,\n", "2,50 mm or 0,125"},
      {"", "2.50 mm or 0.125"},
      {"DecimalSeparator=\n", "2.50 mm or 0.125"},
      {"DecimalSeparator=5\n", "2.50 mm or 0.125"},
      {"DecimalSeparator=, and more\n", "2.50 mm or 0.125"},
      {"DecimalSeparator=ab\n", "2.50 mm or 0.125"},
      {"DecimalSeparator=\xd9\xab\n", "2\xd9\xab" "50 mm or 0\xd9\xab" "125"},
  };
  for (const auto& c : cases) {
    // Opening again starts each case from English, so a mark set by the case before cannot carry
    // over.
    ASSERT_TRUE(Manager.Open(Dir.path().string()));
    writeText(Dir.file("x.lng"), std::string("[Language]\nName=X\n") + c.Line + "[Constants]\n");
    ASSERT_TRUE(Manager.LoadLanguage(Dir.file("x.lng")));
    // The text comes from English, since x.lng has no constants, while the mark comes from x.lng.
    // The last case shows that a mark is one character, not one byte: it takes two.
    EXPECT_EQ(Manager.Format("size", {2.5, 0.125}), c.Expected) << c.Line;
  }
  // Back in English the point comes back.
  ASSERT_TRUE(Manager.Open(Dir.path().string()));
  EXPECT_EQ(Manager.DecimalSeparator(), ".");
}

TEST(LangNumber, WritesTheShippedLanguagesNumbers) {
  // LangNumber reads the program's shared manager, not a local one, so the language has to be set
  // there.
  ASSERT_TRUE(LangManager().Open(kLangFolder));
  const struct {
    double Value;
    int32_t Decimals;
    const char *English, *Polish;
  } cases[] = {
      {2.5, -1, "2.5", "2,5"},     {-20, 2, "-20.00", "-20,00"}, {120, 1, "120.0", "120,0"},
      {-0.001, 2, "0.00", "0,00"}, {90.0, -1, "90", "90"},       {0.1 + 0.2, -1, "0.3", "0,3"},
  };
  // Decimals of -1 writes only the digits needed: 90 has no point, and 0.1 + 0.2 gives 0.3 without
  // its rounding tail. A negative value that rounds to zero loses its sign.
  for (const auto& c : cases) EXPECT_EQ(LangNumber(c.Value, c.Decimals), c.English) << c.Value;
  ASSERT_TRUE(LangManager().LoadLanguage(kLangFolder + "polish.lng"));
  for (const auto& c : cases) EXPECT_EQ(LangNumber(c.Value, c.Decimals), c.Polish) << c.Value;
  // The shared manager is put back to English for the tests that run after this one.
  ASSERT_TRUE(LangManager().Open(kLangFolder));
}

TEST(LangFormatArgs, Table) {
  struct Case {
    const char* Pattern;
    std::vector<TLangArg> Args;
    // Empty means the pattern was refused: too few arguments, the wrong kind, %n, a starred or too
    // large width, or a lone percent sign. Arguments left over are allowed.
    std::optional<std::string> Expected;
  } cases[] = {
      {"%d of %d (%d%%)", {int64_t{2}, int64_t{4}, int64_t{50}}, "2 of 4 (50%)"},
      {"%s -> %s ", {std::string("a"), std::string("b%d")}, "a -> b%d "},
      {"Option%.4d", {int64_t{7}}, "Option0007"},
      {"[%5s|%-4s|%.2s]", {std::string("ab"), std::string("c"), std::string("xyz")}, "[   ab|c   |xy]"},
      {"%.3f", {1.0005}, "1.000"},
      {"%x", {int64_t{255}}, "ff"},
      {"%d", {}, std::nullopt},
      {"%d", {std::string("1")}, std::nullopt},
      {"%s", {int64_t{1}}, std::nullopt},
      {"%n", {int64_t{1}}, std::nullopt},
      {"%100d", {int64_t{1}}, std::nullopt},
      {"%*d", {int64_t{1}, int64_t{2}}, std::nullopt},
      {"trailing %", {int64_t{1}}, std::nullopt},
      {"no conversions", {int64_t{1}}, "no conversions"},
  };
  // An argument's text is not scanned again, so "b%d" comes out as it went in.
  for (const Case& c : cases) EXPECT_EQ(FormatArgs(c.Pattern, c.Args), c.Expected) << c.Pattern;
}

TEST(LangWarningIndex, IsAStrictWholeNumber) {
  TempDir dir;
  writeText(dir.file("english.lng"), "[Constants]\nwarning= 12x\n");
  ASSERT_TRUE(LangManager().Open(dir.path().string()));
  // A lenient reader would take 12 from " 12x"; here the trailing letter makes the whole text an
  // error.
  EXPECT_THROW(LangWarningIndex(), rtl::EConvertError);
  writeText(dir.file("english.lng"), "[Constants]\nwarning=15\n");
  // The texts are held in memory, so the rewritten file counts only after another Open.
  ASSERT_TRUE(LangManager().Open(dir.path().string()));
  EXPECT_EQ(LangWarningIndex(), 15);
  // The shared manager would otherwise keep this test's one-key file for later tests.
  LangManager().Open(kLangFolder);
}

}  // namespace
}  // namespace vistrel::lang
