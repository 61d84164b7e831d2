// test-label: transform
#include "docengine/raster/dtpTransform.h"

#include <gtest/gtest.h>

namespace vistrel {
namespace {

using gr32::TFloatPoint;

// Points are held in single precision, so results are compared within a tolerance; callers with
// larger coordinates or longer chains pass a wider one.
void expectNear(const TFloatPoint& p, double x, double y, double tolerance = 1e-5) {
  EXPECT_NEAR(p.X, x, tolerance);
  EXPECT_NEAR(p.Y, y, tolerance);
}

TEST(TdtpTransform, OperationsApplyAfterWhatIsThere) {
  struct Case {
    const char* name;
    void (*build)(TdtpTransform&);
    TFloatPoint in;
    double x, y;
  };
  // The pairs with swapped order tell appending from prepending: (1, 1) scaled then moved gives 1
  // * 2 + 5 = 7, moved then scaled (1 + 5) * 2 = 12.
  const Case cases[] = {
      {"identity", [](TdtpTransform&) {}, {3, -4}, 3, -4},
      {"rotate 90 about the origin", [](TdtpTransform& t) { t.Rotate(90); }, {1, 0}, 0, 1},
      {"rotate 90 about (10, 10)", [](TdtpTransform& t) { t.Rotate(90, 10, 10); }, {20, 10}, 10, 20},
      {"the centre stays", [](TdtpTransform& t) { t.Rotate(37, 10, 10); }, {10, 10}, 10, 10},
      {"scale, then translate",
       [](TdtpTransform& t) {
         t.Scale(2, 2);
         t.Translate(5, 0);
       },
       {1, 1},
       7,
       2},
      {"translate, then scale",
       [](TdtpTransform& t) {
         t.Translate(5, 0);
         t.Scale(2, 2);
       },
       {1, 1},
       12,
       2},
      {"translate, then rotate about the origin",
       [](TdtpTransform& t) {
         t.Translate(1, 0);
         t.Rotate(90);
       },
       {0, 0},
       0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TdtpTransform t;
    c.build(t);
    expectNear(t.XFormP(c.in), c.x, c.y);
  }
}

TEST(TdtpTransform, InverseOfACompositeGivesTheIdentity) {
  TdtpTransform t;
  t.Rotate(30, 3, 4);
  t.Translate(1, 2);
  // The negative factor mirrors the picture, so the determinant is 1.5 * -0.25 = -0.375; an
  // inverse that counted on a positive one would fail here.
  t.Scale(1.5, -0.25);
  t.Rotate(-117);
  TdtpTransform inv;
  inv.Assign(t);
  inv.Invert();
  // inv x t, computed in double, is the identity.
  const TdtpMatrix& i = inv.GetMatrix();
  const TdtpMatrix& m = t.GetMatrix();
  // A point maps to x' = A x + C y + E and y' = B x + D y + F, and this product applies m first,
  // then i. Working on the matrices avoids the rounding of float points and allows the tight 1e-9
  // below.
  const TdtpMatrix r{i.A * m.A + i.C * m.B, i.B * m.A + i.D * m.B,       i.A * m.C + i.C * m.D,
                     i.B * m.C + i.D * m.D, i.A * m.E + i.C * m.F + i.E, i.B * m.E + i.D * m.F + i.F};
  const double got[6] = {r.A, r.B, r.C, r.D, r.E, r.F};
  const double want[6] = {1, 0, 0, 1, 0, 0};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << k;
  for (const TFloatPoint p : {TFloatPoint{0, 0}, TFloatPoint{-7.5f, 12}, TFloatPoint{300, 200}})
    expectNear(inv.XFormP(t.XFormP(p)), p.X, p.Y, 1e-3);
}

TEST(TdtpTransform, SingularMatrixRefusesToInvertAndStaysAsItWas) {
  TdtpTransform t;
  // A zero factor makes the determinant 0 * 2 = 0. The shift that follows gives the matrix more
  // non-trivial entries, so a half-finished inversion would show in the comparison at the end.
  t.Scale(0, 2);
  t.Translate(4, 5);
  const TdtpMatrix before = t.GetMatrix();
  try {
    t.Invert();
    FAIL() << "no error";
  } catch (const EZeroDivide& e) {
    EXPECT_STREQ(e.what(), "Floating point division by zero");
  }
  EXPECT_EQ(t.GetMatrix(), before);
}

// The smallest concrete sibling class; it leaves IsLinear alone, so it also shows the base class's
// answer.
struct OtherTransform : TdtpGenericTransform {
  void Invert() override {}
  TFloatPoint XFormP(const TFloatPoint& p) const override { return p; }
  std::unique_ptr<TdtpGenericTransform> NewInstance() const override {
    return std::make_unique<OtherTransform>();
  }
};

TEST(TdtpTransform, AssignCopiesOnlyFromItsOwnClass) {
  TdtpTransform a;
  a.Rotate(12, 1, 2);
  TdtpTransform b;
  b.Assign(a);
  EXPECT_EQ(b.GetMatrix(), a.GetMatrix());
  // A source of another class is ignored without an exception, and b keeps the rotation it already
  // had.
  b.Assign(OtherTransform());
  EXPECT_EQ(b.GetMatrix(), a.GetMatrix());
  EXPECT_TRUE(b.IsLinear());
  EXPECT_FALSE(OtherTransform().IsLinear());
  EXPECT_NE(dynamic_cast<TdtpTransform*>(b.NewInstance().get()), nullptr);
  // A new instance has the same class but starts from the default matrix, not from b's rotation.
  EXPECT_EQ(static_cast<TdtpTransform&>(*b.NewInstance()).GetMatrix(), TdtpMatrix());
}

TEST(TdtpTransform, AxisHelpersAndPointLists) {
  // Six different primes, so a mixed-up coefficient changes the result. XFormX uses A and E only,
  // XFormY D and F only, and VerticalScale adds C and D without the shift.
  TdtpTransform t(TdtpMatrix{2, 3, 5, 7, 11, 13});
  EXPECT_FLOAT_EQ(t.XFormX(1), 2 + 11);
  EXPECT_FLOAT_EQ(t.XFormY(1), 7 + 13);
  EXPECT_DOUBLE_EQ(t.VerticalScale(2), 5 * 2 + 7 * 2);
  TFloatPoint points[2] = {{1, 0}, {0, 1}};
  // The list is transformed in place: (1, 0) becomes (2 + 11, 3 + 13) and (0, 1) becomes (5 + 11,
  // 7 + 13).
  t.XFormPoints(points, 2);
  expectNear(points[0], 13, 16);
  expectNear(points[1], 16, 20);
}

}  // namespace
}  // namespace vistrel
