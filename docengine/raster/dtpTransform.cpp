/*
 * Keeps an affine map in six doubles and applies it to points. Translate, Scale and Rotate each
 * build a small matrix and pass it to multiplyInFront, so the order of the calls matters: the
 * latest acts on the result of those before it. Invert replaces the matrix by its inverse, while
 * the XForm methods only read it.
 */
#include "docengine/raster/dtpTransform.h"

#include <cmath>
#include <numbers>

namespace vistrel {

using gr32::TFloatPoint;

void TdtpGenericTransform::Assign(const TdtpGenericTransform&) {}

void TdtpGenericTransform::XFormPoints(TFloatPoint* points, int32_t count) const {
  for (int32_t i = 0; i < count; ++i) points[i] = XFormP(points[i]);
}

void TdtpTransform::Assign(const TdtpGenericTransform& source) {
  if (auto* t = dynamic_cast<const TdtpTransform*>(&source)) FMatrix = t->FMatrix;
}

void TdtpTransform::Invert() {
  const TdtpMatrix& m = FMatrix;
  // With A = D = 2 and E = 10, det is 4, A and D become 0.5 and E becomes -5, so x = 5 maps to 20
  // and back to 5. A determinant so small that 1 / det overflows is refused just as 0 is.
  const double det = m.A * m.D - m.B * m.C;
  const double i = 1 / det;
  // The matrix stays as it was, so a caller that catches the error still holds a valid transform.
  if (det == 0 || !std::isfinite(i)) throw EZeroDivide();
  TdtpMatrix r;
  r.A = i * m.D;
  r.B = -i * m.B;
  r.C = -i * m.C;
  r.D = i * m.A;
  r.E = -m.E * r.A - m.F * r.C;
  r.F = -m.E * r.B - m.F * r.D;
  FMatrix = r;
}

TFloatPoint TdtpTransform::XFormP(const TFloatPoint& p) const {
  const double x = p.X;
  const double y = p.Y;
  return TFloatPoint{static_cast<float>(FMatrix.A * x + FMatrix.C * y + FMatrix.E),
                     static_cast<float>(FMatrix.B * x + FMatrix.D * y + FMatrix.F)};
}

std::unique_ptr<TdtpGenericTransform> TdtpTransform::NewInstance() const {
  return std::make_unique<TdtpTransform>();
}

void TdtpTransform::multiplyInFront(const TdtpMatrix& m) {
  const TdtpMatrix& k = FMatrix;
  // The result is built apart because the old values are needed until the last line. Translate(10,
  // 0) followed by Scale(2, 2) gives E = 20: the earlier shift is scaled too.
  TdtpMatrix r;
  r.A = m.A * k.A + m.C * k.B;
  r.B = m.B * k.A + m.D * k.B;
  r.C = m.A * k.C + m.C * k.D;
  r.D = m.B * k.C + m.D * k.D;
  r.E = m.A * k.E + m.C * k.F + m.E;
  r.F = m.B * k.E + m.D * k.F + m.F;
  FMatrix = r;
}

void TdtpTransform::Translate(double Tx, double Ty) {
  TdtpMatrix m;
  m.E = Tx;
  m.F = Ty;
  multiplyInFront(m);
}

void TdtpTransform::Scale(double Sx, double Sy) {
  TdtpMatrix m;
  m.A = Sx;
  m.D = Sy;
  multiplyInFront(m);
}

void TdtpTransform::Rotate(double Angle, double Cx, double Cy) {
  const bool centred = Cx != 0 || Cy != 0;
  // The turn itself is about the origin, so the centre is moved there first and moved back
  // afterwards.
  if (centred) Translate(-Cx, -Cy);
  const double a = Angle * std::numbers::pi / 180;
  TdtpMatrix m;
  m.A = std::cos(a);
  m.B = std::sin(a);
  m.C = -m.B;
  m.D = m.A;
  multiplyInFront(m);
  if (centred) Translate(Cx, Cy);
}

float TdtpTransform::XFormX(float x) const { return XFormP(TFloatPoint{x, 0}).X; }

float TdtpTransform::XFormY(float y) const { return XFormP(TFloatPoint{0, y}).Y; }

double TdtpTransform::VerticalScale(double v) const { return FMatrix.C * v + FMatrix.D * v; }

}  // namespace vistrel
