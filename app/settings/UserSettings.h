// The user's settings of the main window: the entries it keeps in LocalFolder + "Vistrel.ini"
// (their sections, keys and defaults), the clamp after reading, and the routines that move values
// between the settings, the Settings tab's controls and the document. No toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/AppState.h"

namespace vistrel {
class TdtpDocument;
}

namespace vistrel::app {

class TOptionsManager;

inline constexpr const char* kSettingsFileName = "Vistrel.ini";
// The render resolution kept and applied, in dots per inch (the upper bound is DefaultRenderDpi).
inline constexpr int32_t kMinRenderDpi = 70;
// The range of the grid size edit, in mm.
inline constexpr float kMinGridSize = 1.0f;
inline constexpr float kMaxGridSize = 15.0f;
// The number of registered entries.
inline constexpr int32_t kSettingsEntryCount = 28;

// A render resolution brought into kMinRenderDpi..DefaultRenderDpi; a value that is no number
// gives DefaultRenderDpi.
float ClampRenderDpi(double dpi);

// What the defaults of the skin, language, check-box and paper entries are when the file lacks
// them: the skin engine's, the language manager's and the window's current values.
struct TSettingsStartValues {
  std::string SkinThemeName;      // the skin engine's current skin
  std::string LanguageCaption;    // the name of language index 1
  int32_t LanguageId = 0;         // the current language's ID
  int32_t SkinHue = 0;            // the skin engine's hue offset
  int32_t SkinSaturation = -30;   // the skin engine's saturation
  bool ConnectDbAtStart = false;  // sCheckBox3
  bool ShowBleedsOption = false;  // sCheckBox4
  float BleedSpinValue = 0;       // the bleed spin edit, in display units
  std::string CurrentPaperPrint;  // NAME of the current "data2" record
};

// The controls ReadSettingsFromControls copies; the window and the Settings tab fill it.
struct TSettingsControls {
  int32_t SkinHue = 0;            // sTrackBar1
  int32_t SkinSaturation = 0;     // sTrackBar2
  bool ConnectDbAtStart = false;  // sCheckBox3
  bool ShowBleeds = false;        // sCheckBox4
  bool UseInches = false;         // the "inch" radio
  bool SnapToGrid = false;        // acSnapToGrid
};

// One registered entry as the file holds it, for callers that list them.
struct TSettingsEntry {
  const char* Section;
  const char* Key;
};
// The entries in the order they are registered and written.
const TSettingsEntry* SettingsEntries();

// The main window's own settings (its private fields) and the settings manager that persists
// them with the settings mirrors of the application state.
class TUserSettings {
 public:
  explicit TUserSettings(TAppState& state = AppState());
  ~TUserSettings();
  TUserSettings(const TUserSettings&) = delete;
  TUserSettings& operator=(const TUserSettings&) = delete;

  int32_t FPrintQuality = 2;  // TPrintQualityType's ordinal
  float FRenderDpi = DefaultRenderDpi;
  int32_t FResampleMethod = 2;  // index of cbbResampleMethod
  bool FAutoPageUpdate = false;
  int32_t FMultiSelectMethod = 1;  // TMultiSelectMethodType's ordinal
  int32_t FHotzoneScrolling = 0;   // TdtpHZScrollingType's ordinal
  bool FRenderAtScreenRes = false;
  int32_t FPerformance = 0;  // TdtpDocPerformanceType's ordinal

  // LocalFolder + "Vistrel.ini".
  std::string SettingsFileName() const;

  // A new settings manager, the defaults (start gives those of the skin, language, check boxes
  // and paper; BleedMm := start.BleedSpinValue × 36000 / EmuPerUnit), the entries registered, the
  // file read, FRenderDpi clamped to 70..300, then ApplySettingsToDocument when document is given.
  // A missing or damaged file leaves the defaults.
  void LoadSettings(const TSettingsStartValues& start, TdtpDocument* document);
  // Nothing before LoadSettings; otherwise ReadSettingsFromControls, then every entry is written
  // to the settings file through a temporary file (foreign keys of the file stay). A file that
  // cannot be written raises its EVistrelError and the old file stays as it was.
  void SaveSettings(const TSettingsControls& controls, TdtpDocument* document);
  // The controls into the mirrors; the grid and snap settings also into the document (the grid
  // size held as in ApplySettingsToDocument).
  void ReadSettingsFromControls(const TSettingsControls& controls, TdtpDocument* document);
  // The settings into the document. Ordinals outside their type's range (a damaged file) are
  // held to it, the render resolution is clamped as on reading and the grid size held to the
  // grid size edit's range.
  void ApplySettingsToDocument(TdtpDocument& document) const;

  // nullptr before LoadSettings.
  TOptionsManager* Options() const { return FOptions.get(); }
  TAppState& State() const { return FState; }

 private:
  TAppState& FState;
  std::unique_ptr<TOptionsManager> FOptions;
};

}  // namespace vistrel::app
