// The font object of the application's settings and windows: what a font is to the program
// (name, size in points, colour, style bits), without a toolkit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vcl/Graphics.h"

namespace vistrel::app {

// The base of objects that settings can refer to.
class TPersistent {
 public:
  virtual ~TPersistent() = default;
};

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;  // TFontStyle bits

class TFont : public TPersistent {
 public:
  const std::string& GetName() const { return FName; }
  void SetName(const std::string& value) { FName = value; }
  // Points.
  int32_t GetSize() const { return FSize; }
  void SetSize(int32_t value) { FSize = value; }
  vcl::TColor GetColor() const { return FColor; }
  void SetColor(vcl::TColor value) { FColor = value; }
  TFontStyles GetStyle() const { return FStyle; }
  void SetStyle(TFontStyles value) { FStyle = value; }
  bool HasStyle(TFontStyle bit) const { return (FStyle & bit) != 0; }
  void SetStyleBit(TFontStyle bit, bool on) {
    FStyle = static_cast<TFontStyles>(on ? (FStyle | bit) : (FStyle & ~bit));
  }

 private:
  std::string FName = "Tahoma";
  int32_t FSize = 8;
  vcl::TColor FColor = vcl::clWindowText;
  TFontStyles FStyle = 0;
};

}  // namespace vistrel::app
