// What the paper and printing windows need of the application's state: the display unit, the
// bleed and card size, and the paper format. The application's state is one of these, so
// printing/ never sees the rest of it. No toolkit.
#pragma once

#include <cstdint>
#include <string>

#include "docengine/view/DisplayUnits.h"
#include "platform/vcl/Graphics.h"

namespace vistrel::printing {

// Paper-table units (1/36000 mm) per millimetre.
inline constexpr float kEmuPerMillimetre = 36000.0f;

using vistrel::TDisplayUnit;

class TPaperState {
 public:
  TPaperState() = default;
  TPaperState(const TPaperState&) = delete;
  TPaperState& operator=(const TPaperState&) = delete;
  virtual ~TPaperState() = default;

  // --- Display unit ---
  float UnitFactor = 1.0f;   // mm per display unit
  int32_t UnitDecimals = 2;  // decimals of shown lengths
  float UnitStep = 1.0f;     // spin increment in display units
  std::string UnitLabel;     // "mm", "cm" or "in"
  float EmuPerUnit = 1.0f;   // paper-table units per display unit
  float EmuPerMm = 1.0f;     // paper-table units per mm
  // The unit handlers: factor, decimals, step, label and both paper-table scales.
  void SelectUnit(TDisplayUnit unit);
  // A length in mm as shown: mm / UnitFactor with UnitDecimals decimals, halves to even, ".".
  std::string ShowLength(double mm) const;

  // --- Bleed and card size (mm; the "100" pair in hundredths of a mm) ---
  float BleedMm = 0;
  float PrevBleedMm = 0;
  float CardWidth = 0;
  float CardHeight = 0;
  float CardWidth100 = 0;
  float CardHeight100 = 0;
  bool ApplyingPageSize = false;
  std::string DocShowBleeds;  // "TAK", "NIE" or empty

  // --- Paper format ---
  std::string CurrentVendor;
  std::string CurrentPaperModel;
  std::string CurrentPaperPrint;
  int32_t CutMarkType = 1;
  vcl::TColor CutMarkColor = 0;
  // "Standard" and "Standard 90x50" for a vendor or model that is empty or "svendor".
  void ApplyPaperDefaults();

  // False while another window owns the document: the paper information is then not saved
  // with it.
  virtual bool SavesPaperInfo() const { return true; }
};

}  // namespace vistrel::printing
