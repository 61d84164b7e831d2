// Affine transforms of the kit. A shape's cached bitmap reaches the page through one of these,
// built from the shape's position, size, rotation and the zoom.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gr32/GR32Types.h"
#include "platform/rtl/Exceptions.h"

namespace vistrel {

// Inverting a transform whose determinant is 0 (it squeezes the plane onto a line or a point).
class EZeroDivide : public EVistrelError {
 public:
  EZeroDivide() : EVistrelError("Floating point division by zero") {}
};

// A point (x, y) maps to (A x + C y + E, B x + D y + F).
struct TdtpMatrix {
  double A = 1;
  double B = 0;
  double C = 0;
  double D = 1;
  double E = 0;
  double F = 0;
  friend bool operator==(const TdtpMatrix&, const TdtpMatrix&) = default;
};

class TdtpGenericTransform {
 public:
  virtual ~TdtpGenericTransform() = default;

  // Copies what the source has in common with this transform; the base holds nothing.
  virtual void Assign(const TdtpGenericTransform& source);
  // True when the transform is affine, so that points between two mapped points may be
  // interpolated linearly.
  virtual bool IsLinear() const { return false; }
  // Replaces the transform by its inverse; EZeroDivide when it has none.
  virtual void Invert() = 0;
  virtual gr32::TFloatPoint XFormP(const gr32::TFloatPoint& p) const = 0;
  // A new transform of this one's class, in its initial state.
  virtual std::unique_ptr<TdtpGenericTransform> NewInstance() const = 0;

  // Maps count points in place.
  void XFormPoints(gr32::TFloatPoint* points, int32_t count) const;
};

class TdtpTransform : public TdtpGenericTransform {
 public:
  TdtpTransform() = default;
  explicit TdtpTransform(const TdtpMatrix& m) : FMatrix(m) {}

  // From another TdtpTransform the matrix is copied; from any other transform nothing.
  void Assign(const TdtpGenericTransform& source) override;
  bool IsLinear() const override { return true; }
  void Invert() override;
  // Computed in double, handed out in single precision.
  gr32::TFloatPoint XFormP(const gr32::TFloatPoint& p) const override;
  std::unique_ptr<TdtpGenericTransform> NewInstance() const override;

  const TdtpMatrix& GetMatrix() const { return FMatrix; }
  void SetMatrix(const TdtpMatrix& m) { FMatrix = m; }

  // Each operation is multiplied in front of the matrix: it acts on what the transform already
  // gives. Rotate turns by Angle degrees about (Cx, Cy), clockwise on the screen (y points down).
  void Translate(double Tx, double Ty);
  void Scale(double Sx, double Sy);
  void Rotate(double Angle, double Cx = 0, double Cy = 0);

  // The X of XFormP((x, 0)) and the Y of XFormP((0, y)).
  float XFormX(float x) const;
  float XFormY(float y) const;
  // C v + D v.
  double VerticalScale(double v) const;

 private:
  void multiplyInFront(const TdtpMatrix& m);

  TdtpMatrix FMatrix;
};

}  // namespace vistrel
