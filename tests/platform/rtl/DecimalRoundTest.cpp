// test-label: frames
#include "platform/rtl/DecimalRound.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/rtl/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace vistrel::rtl {
namespace {

// Checks decimal rounding against a hand-made table, a few extreme inputs and Python's decimal
// module over a grid. The text comparisons go through shown, which rounds with DecimalRound's
// default mode and then prints with the same number of decimals, so the printing has no further
// digits to decide. The table and the grid both expect a value to be judged by its short decimal
// form, not by the binary number behind it.
std::string shown(long double value, int32_t decimals) {
  return Format("%.*f", decimals, static_cast<double>(DecimalRound(value, decimals)));
}

TEST(DecimalRound, HalvesGoToTheEvenNeighbour) {
  // Both columns start from the same double. 2.675 is stored slightly below the half, so rounding
  // its binary value would give 2.67; both modes must give 2.68. 2.125 is an exact tie: half-even
  // keeps 2.12, half-up gives 2.13.
  struct Case { double value; int32_t decimals; const char* half_even; const char* half_up; };
  const Case cases[] = {
      {2.125, 2, "2.12", "2.13"}, {2.375, 2, "2.38", "2.38"}, {2.675, 2, "2.68", "2.68"},
      {2.665, 2, "2.66", "2.67"}, {0.5, 0, "0", "1"}, {1.5, 0, "2", "2"}, {2.5, 0, "2", "3"},
      {-2.5, 0, "-2", "-3"}, {-2.675, 2, "-2.68", "-2.68"}, {25.4127, 3, "25.413", "25.413"},
      {1.0005, 3, "1.000", "1.001"}, {2.67499, 2, "2.67", "2.67"}, {2.67501, 2, "2.68", "2.68"},
      {0.0, 2, "0.00", "0.00"}, {12.345, 2, "12.34", "12.35"},
      // The doubles beside a half are no half.
      {1.0594999999999999, 3, "1.059", "1.059"}, {1.1905000000000001, 3, "1.191", "1.191"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " at " << c.decimals);
    EXPECT_EQ(shown(c.value, c.decimals), c.half_even);
    // Half-up moves ties away from zero, also below it: -2.5 becomes -3, not -2.
    EXPECT_EQ(Format("%.*f", c.decimals,
                     static_cast<double>(DecimalRound(c.value, c.decimals, TDecimalRoundMode::drHalfUp))),
              c.half_up);
  }
}

TEST(DecimalRound, LeavesWhatHasNoFractionAlone) {
  const long double inf = std::numeric_limits<long double>::infinity();
  EXPECT_EQ(DecimalRound(inf, 2), inf);
  EXPECT_TRUE(std::isnan(DecimalRound(std::numeric_limits<long double>::quiet_NaN(), 2)));
  EXPECT_EQ(DecimalRound(1e30L, 3), 1e30L);
  // Decimals are held to 0..18.
  EXPECT_EQ(DecimalRound(2.5, -4), 2.0L);
  // 40 counts as 18 decimals, far more than the three that 0.125 has, so the value comes back
  // unchanged within the tolerance.
  EXPECT_NEAR(static_cast<double>(DecimalRound(0.125, 40)), 0.125, 1e-18);
}

// python3's decimal module judges a grid of values: the shortest decimal form of each double,
// quantized with ROUND_HALF_EVEN.
TEST(DecimalRound, AgreesWithPythonsDecimalOverAGrid) {
  const std::string python = test::PythonWith("decimal");
  if (python.empty()) GTEST_SKIP() << "no python3";
  std::vector<double> values;
  // Steps of 0.001 from -0.4 to 4 have nothing to round at 3 decimals but give ties at fewer, such
  // as 0.005 at 2 decimals. The negative ones also bring out signed zeros.
  for (int32_t i = -400; i <= 4000; ++i) values.push_back(i / 1000.0);
  for (int32_t i = 0; i <= 2000; ++i) values.push_back(i / 8000.0 + 1.0);  // halves at 3 decimals
  for (int32_t i = 0; i <= 500; ++i) values.push_back(i * 0.0005 + 100);   // halves at every step
  for (double v : {2.125, 2.375, 2.675, 1.0005, 12.345, 0.025, 0.125, 25.4127, 1e-4, 999.9995})
    values.push_back(v);
  test::TempDir dir;
  std::ostringstream list;
  for (double v : values) {
    char text[64];
    // to_chars writes the shortest text that reads back as the same double, which is what Decimal
    // must be given; more digits would turn 2.675 from a tie into a value below it. It adds no
    // terminating zero, so the end pointer bounds the string.
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    list << std::string(text, end) << "\n";
  }
  const std::string input = dir.file("values.txt"), script = dir.file("judge.py");
  // Both files are written through temporaries that close at the end of their statement, so their
  // contents are on disk before the script runs.
  std::ofstream(input) << list.str();
  std::ofstream(script) << "import sys\n"
                           "from decimal import Decimal, ROUND_HALF_EVEN\n"
                           "for line in open(sys.argv[1]):\n"
                           "    v = Decimal(line.strip())\n"
                           "    print(' '.join(str(v.quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_EVEN))\n"
                           "                   for d in range(4)))\n";
  std::string out;
  ASSERT_TRUE(test::RunCommand(python + " " + script + " " + input, out));
  std::istringstream lines(out);
  size_t mismatches = 0;
  // The script prints one line per value in input order, with the results for 0 to 3 decimals side
  // by side, so values and lines are walked in step.
  for (double v : values) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << v;
    std::istringstream words(line);
    for (int32_t d = 0; d < 4; ++d) {
      std::string expected;
      words >> expected;
      // Decimal keeps the sign of a value rounded to zero: -0.4 at 0 decimals prints as -0. The
      // sign is dropped on both sides, so the sign of zero is not compared.
      if (expected == "-0") expected = "0";
      for (const char* zero : {"-0.0", "-0.00", "-0.000"})
        if (expected == zero) expected = expected.substr(1);
      std::string ours = shown(v, d);
      // The sign goes only when the whole text is zero: -0.00 becomes 0.00, while -0.40 stays.
      if (ours.rfind("-", 0) == 0 && std::stod(ours) == 0) ours = ours.substr(1);
      // Each mismatch is counted but just the first nine are printed, so a broken rounding does
      // not flood the log; the total is checked at the end.
      if (ours != expected && ++mismatches < 10) ADD_FAILURE() << v << " at " << d << ": " << ours << " vs " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace vistrel::rtl
