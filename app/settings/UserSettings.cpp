/*
 * Ties three places together: the fields and TAppState mirrors that hold the settings, the
 * settings file, and the document. LoadSettings must come first: it sets the defaults, registers
 * the address of each variable with a new TOptionsManager, lets the file overwrite them and passes
 * the result to the document. SaveSettings goes the other way, copying the controls into the
 * mirrors before the manager writes its entries. Values that reach the document pass through the
 * range helpers here, so the raw fields may hold more than the document accepts.
 */
#include "app/settings/UserSettings.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/settings/OptionsManager.h"
#include "docengine/document/dtpDocument.h"

namespace vistrel::app {
namespace {

// The order is binding: LoadSettings pairs the n-th row with its n-th add call by position alone.
// A row inserted or moved here without the same change there would store a variable under another
// one's key.
constexpr TSettingsEntry kEntries[kSettingsEntryCount] = {
    {"Render", "PrintQuality"},
    {"Render", "RenderDPI"},
    {"Render", "ResampleMethod"},
    {"Render", "AutoPageUpdate"},
    {"Selection", "MultiSelectMethod"},
    {"View", "HotzoneScrolling"},
    {"Render", "RenderAtScreenRes"},
    {"Render", "Performance"},
    {"View", "Themes"},
    {"View", "Language"},
    {"View", "Language2"},
    {"View", "HUE"},
    {"View", "Saturation"},
    {"View", "ConnectDB"},
    {"View", "CMorINCH"},
    {"View", "ShowBleeds"},
    {"View", "ShowGrid"},
    {"View", "GridSize"},
    {"View", "SnapGrid"},
    {"View", "ParserColor"},
    {"Paper", "Vendor"},
    {"Paper", "PaperModel"},
    {"Paper", "PaperPrint"},
    {"Paper", "CutType"},
    {"Folders", "KatalogTemplates"},
    {"Folders", "KatalogCliparts"},
    {"Folders", "KatalogBackgr"},
    {"Folders", "KatalogExport"},
};

// An ordinal of a damaged file held to its enumeration.
template <typename E>
E ordinal(int32_t value, E last) {
  // Needs enumerators that run without gaps from 0 to last. A stored -1 becomes 0, and a 9 becomes
  // last when last is smaller.
  return static_cast<E>(std::clamp(value, 0, static_cast<int32_t>(last)));
}

// The grid size the document is given: the grid size edit's range 1.0..15.0, so that a damaged
// file cannot ask the page for millions of grid lines.
float documentGridSize(float mm) {
  // Tested apart because a NaN fails both comparisons of std::clamp and would come out unchanged.
  if (std::isnan(mm)) return kMinGridSize;
  return std::clamp(mm, kMinGridSize, kMaxGridSize);
}

}  // namespace

float ClampRenderDpi(double dpi) {
  if (std::isnan(dpi)) return static_cast<float>(DefaultRenderDpi);
  // Clamped as a double before the narrowing, so a huge value never reaches the float conversion.
  // 40 gives 70 and 1200 gives the upper bound.
  return static_cast<float>(
      std::clamp(dpi, static_cast<double>(kMinRenderDpi), static_cast<double>(DefaultRenderDpi)));
}

// The array has no end mark; callers count up to kSettingsEntryCount.
const TSettingsEntry* SettingsEntries() { return kEntries; }

// The state is held by reference and must outlive this object.
TUserSettings::TUserSettings(TAppState& state) : FState(state) {}
// Defined here, where TOptionsManager is complete; the unique_ptr could not delete the type that
// the header only declares.
TUserSettings::~TUserSettings() = default;

// Joined without a separator, so LocalFolder has to end with one.
std::string TUserSettings::SettingsFileName() const { return FState.LocalFolder + kSettingsFileName; }

void TUserSettings::LoadSettings(const TSettingsStartValues& start, TdtpDocument* document) {
  // A second load starts with an empty manager instead of registering the entries twice. Pointers
  // got earlier from Options() end here.
  FOptions = std::make_unique<TOptionsManager>();

  FPrintQuality = 2;
  FRenderDpi = DefaultRenderDpi;
  FResampleMethod = 2;
  FAutoPageUpdate = false;
  FMultiSelectMethod = 1;
  FHotzoneScrolling = 0;
  FRenderAtScreenRes = false;
  FPerformance = 0;
  TAppState& s = FState;
  s.SkinThemeName = start.SkinThemeName;
  s.LanguageCaption = start.LanguageCaption;
  s.LanguageId = start.LanguageId;
  s.SkinHue = start.SkinHue;
  s.SkinSaturation = start.SkinSaturation;
  s.ConnectDbAtStart = start.ConnectDbAtStart;
  s.ShowBleedsOption = start.ShowBleedsOption;
  // With no unit set yet, BleedMm keeps its value instead of being divided by zero. It is not a
  // registered entry, so the file does not replace it.
  if (s.EmuPerUnit != 0) s.BleedMm = start.BleedSpinValue * kEmuPerMillimetre / s.EmuPerUnit;
  s.CurrentPaperPrint = start.CurrentPaperPrint;

  // Each variable takes the next entry's section and key.
  size_t next = 0;
  // The pointer's type selects how Add treats the entry, and next moves on with each call, so
  // these calls must stay in table order.
  const auto add = [&](auto* variable) {
    const TSettingsEntry& entry = kEntries[next++];
    FOptions->Add(variable, entry.Section, entry.Key);
  };
  add(&FPrintQuality);        // Render.PrintQuality
  add(&FRenderDpi);           // Render.RenderDPI
  add(&FResampleMethod);      // Render.ResampleMethod
  add(&FAutoPageUpdate);      // Render.AutoPageUpdate
  add(&FMultiSelectMethod);   // Selection.MultiSelectMethod
  add(&FHotzoneScrolling);    // View.HotzoneScrolling
  add(&FRenderAtScreenRes);   // Render.RenderAtScreenRes
  add(&FPerformance);         // Render.Performance
  add(&s.SkinThemeName);      // View.Themes
  add(&s.LanguageCaption);    // View.Language
  add(&s.LanguageId);         // View.Language2
  add(&s.SkinHue);            // View.HUE
  add(&s.SkinSaturation);     // View.Saturation
  add(&s.ConnectDbAtStart);   // View.ConnectDB
  add(&s.UseInches);          // View.CMorINCH
  add(&s.ShowBleedsOption);   // View.ShowBleeds
  add(&s.ShowGridOption);     // View.ShowGrid
  add(&s.GridSizeOption);     // View.GridSize
  add(&s.SnapGridOption);     // View.SnapGrid
  add(&s.CutMarkColor);       // View.ParserColor
  add(&s.CurrentVendor);      // Paper.Vendor
  add(&s.CurrentPaperModel);  // Paper.PaperModel
  add(&s.CurrentPaperPrint);  // Paper.PaperPrint
  add(&s.CutMarkType);        // Paper.CutType
  add(&s.TemplatesFolder);    // Folders.KatalogTemplates
  add(&s.ClipartsFolder);     // Folders.KatalogCliparts
  add(&s.BackgroundsFolder);  // Folders.KatalogBackgr
  add(&s.ExportFolder);       // Folders.KatalogExport
  // Read only after the defaults and registrations are in place, since an entry absent from the
  // file keeps what its variable holds now.
  FOptions->LoadFromIni(SettingsFileName());

  // Only the resolution is corrected in its field. The ordinals stay as read and are held to their
  // range when applied.
  FRenderDpi = ClampRenderDpi(FRenderDpi);
  if (document) ApplySettingsToDocument(*document);
}

void TUserSettings::SaveSettings(const TSettingsControls& controls, TdtpDocument* document) {
  // Without a manager nothing was loaded, and there are no entries to write.
  if (!FOptions) return;
  // The manager writes from the registered variables, so the controls have to be copied into them
  // first.
  ReadSettingsFromControls(controls, document);
  // A first start has no profile folder yet.
  std::error_code ec;
  // The error code keeps a failure here from throwing; the write that follows then reports it.
  std::filesystem::create_directories(std::filesystem::path(SettingsFileName()).parent_path(), ec);
  FOptions->SaveToIni(SettingsFileName());
}

void TUserSettings::ReadSettingsFromControls(const TSettingsControls& controls, TdtpDocument* document) {
  TAppState& s = FState;
  s.SkinHue = controls.SkinHue;
  s.SkinSaturation = controls.SkinSaturation;
  s.ConnectDbAtStart = controls.ConnectDbAtStart;
  s.ShowBleedsOption = controls.ShowBleeds;
  s.UseInches = controls.UseInches;
  s.SnapGridOption = controls.SnapToGrid;
  if (!document) return;
  // Grid visibility and size have no field in TSettingsControls, so the mirrors' present values
  // are passed on.
  document->SetHelperMethod(s.ShowGridOption ? TdtpHelperMethodType::hmGrid : TdtpHelperMethodType::hmNone);
  document->SetSnapToGrid(s.SnapGridOption);
  document->SetDefaultGridSize(documentGridSize(s.GridSizeOption));
}

void TUserSettings::ApplySettingsToDocument(TdtpDocument& document) const {
  document.SetPrintQuality(ordinal(FPrintQuality, pqDevice));
  // Clamped again because FRenderDpi is public and may have changed since loading.
  document.SetRenderDPI(ClampRenderDpi(FRenderDpi));
  document.SetAutoPageUpdate(FAutoPageUpdate);
  document.SetMultiSelectMethod(ordinal(FMultiSelectMethod, msmSimple));
  document.SetHotzoneScrolling(ordinal(FHotzoneScrolling, TdtpHZScrollingType::hzsWhenMouseDown));
  document.SetRenderAtScreenRes(FRenderAtScreenRes);
  document.SetPerformance(ordinal(FPerformance, dpSpeedOverMemory));
  document.SetHelperMethod(FState.ShowGridOption ? TdtpHelperMethodType::hmGrid
                                                 : TdtpHelperMethodType::hmNone);
  document.SetSnapToGrid(FState.SnapGridOption);
  document.SetDefaultGridSize(documentGridSize(FState.GridSizeOption));
}

}  // namespace vistrel::app
