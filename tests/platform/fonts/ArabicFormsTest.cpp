// test-label: text
// The Arabic letter forms (the table judged by python3's unicodedata) and the display layout that
// the text shapes and the metafile player share: joined forms, then display order, each character
// of the result naming the characters it stands for.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/fonts/ArabicForms.h"
#include "platform/fonts/Bidi.h"
#include "tests/support/TestSupport.h"

namespace vistrel::fonts {
namespace {

TEST(ArabicForms, LettersJoinByContextAndLamAlefIsOneLigature) {
  struct Case {
    std::u16string in;
    std::u16string out;
  };
  const Case cases[] = {
      {u"", u""},
      {u"abc", u"abc"},
      {u"\u0628", u"\uFE8F"},                          // beh alone
      {u"\u0628\u0628\u0628", u"\uFE91\uFE92\uFE90"},  // initial, medial, final
      {u"\u0628\u0627\u0628", u"\uFE91\uFE8E\uFE8F"},  // alef joins only backwards
      {u"\u0644\u0627", u"\uFEFB"},                    // lam alef
      {u"\u0628\u0644\u0627", u"\uFE91\uFEFC"},        // lam alef after a joining letter: final
      {u"\u0644\u0623x", u"\uFEF7x"},
      {u"\u0640", u"\u0640"},
      {u"\u0628 \u0628", u"\uFE8F \uFE8F"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShapeArabicText(c.in), c.out);
}


// Every form in the table decomposes to its letter in that form, and every form Unicode has for a
// letter of the table is there (the tatweel and the ligature rows are the table's own).
TEST(ArabicForms, TableAgreesWithUnicodeData) {
  const std::string python = test::PythonWith("unicodedata");
  if (python.empty()) GTEST_SKIP() << "no python3";
  test::TempDir dir;
  const std::string tableFile = dir.file("table.txt");
  const std::string script = dir.file("table.py");
  {
    std::ofstream out(tableFile);
    for (const TArabicFormRow& row : ArabicFormTable())
      out << int(row[0]) << ' ' << int(row[1]) << ' ' << int(row[2]) << ' ' << int(row[3]) << ' ' << int(row[4]) << '\n';
    std::ofstream py(script);
    py << "import sys, unicodedata as u\n"
          "kinds = ['<isolated>', '<final>', '<initial>', '<medial>']\n"
          "forms = {}\n"
          "for c in list(range(0xFB50, 0xFE00)) + list(range(0xFE70, 0xFF00)):\n"
          "    d = u.decomposition(chr(c)).split()\n"
          "    if len(d) == 2 and d[0] in kinds:\n"
          "        forms.setdefault((int(d[1], 16), d[0]), set()).add(c)\n"
          "rows = [list(map(int, l.split())) for l in open(sys.argv[1])]\n"
          "bad = 0\n"
          "for r in rows[:75]:\n"
          "    if r[0] == 0x640: continue\n"
          "    for k, v in zip(kinds, r[1:]):\n"
          "        have = forms.get((r[0], k), set())\n"
          "        if (v == 0) != (not have) or (v and v not in have):\n"
          "            print('row %04X %s: %04X' % (r[0], k, v)); bad += 1\n"
          "for r in rows[75:79]:\n"
          "    d = u.decomposition(chr(r[0])).split()\n"
          "    f = u.decomposition(chr(r[2])).split()\n"
          "    if d[0] != '<isolated>' or d[1] != '0644' or f[0] != '<final>' or f[1:] != d[1:]:\n"
          "        print('ligature %04X' % r[0]); bad += 1\n"
          "print('bad', bad, 'rows', len(rows))\n";
  }
  std::string out;
  ASSERT_TRUE(test::RunCommand(python + " " + script + " " + tableFile, out));
  EXPECT_EQ(out, "bad 0 rows 80\n");
}

TEST(ArabicForms, DisplayLayoutJoinsThenReordersAndKeepsTheSources) {
  std::vector<size_t> source;
  // beh lam alef: beh initial, then the lam-alef ligature in its final form; drawn right to left.
  EXPECT_EQ(LayoutForDisplay(u"\u0628\u0644\u0627", &source), u"\uFEFC\uFE91");
  EXPECT_EQ(source, (std::vector<size_t>{1, 0}));
  EXPECT_EQ(LayoutForDisplay(u"ab \u05D0\u05D1", &source), u"ab \u05D1\u05D0");
  EXPECT_EQ(source, (std::vector<size_t>{0, 1, 2, 4, 3}));
  EXPECT_EQ(LayoutForDisplay(u"\u0628\u0644\u0627"), u"\uFEFC\uFE91");
}

}  // namespace
}  // namespace vistrel::fonts
