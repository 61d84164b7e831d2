/*
 * Keeps the user's settings in an ini file and carries them to the open document. LoadSettings
 * gives the variables their starting values, binds them to sections and keys through an options
 * manager, reads the file over them and applies the result to the document if there is one.
 * SaveSettings first brings the tab's control values into the shared state and then writes the
 * same bound variables. Some of these are members here and the others belong to TAppState, so a
 * save depends on an earlier load and on both objects still being alive.
 */
#include "app/UserSettings.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/OptionsManager.h"
#include "docengine/document/dtpDocument.h"

namespace vistrel::app {
namespace {

// Lists the same 28 pairs, in the same order, as the Add calls in LoadSettings; a setting added to
// one has to be added to the other. Too few initialisers would still compile and leave the last
// pairs empty.
constexpr TSettingsEntry kEntries[kSettingsEntryCount] = {
    {"Render", "PrintQuality"},       {"Render", "RenderDPI"},
    {"Render", "ResampleMethod"},     {"Render", "AutoPageUpdate"},
    {"Selection", "MultiSelectMethod"}, {"View", "HotzoneScrolling"},
    {"Render", "RenderAtScreenRes"},  {"Render", "Performance"},
    {"View", "Themes"},               {"View", "Language"},
    {"View", "Language2"},            {"View", "HUE"},
    {"View", "Saturation"},           {"View", "ConnectDB"},
    {"View", "CMorINCH"},             {"View", "ShowBleeds"},
    {"View", "ShowGrid"},             {"View", "GridSize"},
    {"View", "SnapGrid"},             {"View", "ParserColor"},
    {"Paper", "Vendor"},              {"Paper", "PaperModel"},
    {"Paper", "PaperPrint"},          {"Paper", "CutType"},
    {"Folders", "KatalogTemplates"},  {"Folders", "KatalogCliparts"},
    {"Folders", "KatalogBackgr"},     {"Folders", "KatalogExport"},
};

// An ordinal of a damaged file held to its enumeration.
template <typename E>
E ordinal(int32_t value, E last) {
  // Relies on the enumeration running from 0 to last without gaps: with a last ordinal of 2, a
  // stored 9 becomes 2 and -1 becomes 0.
  return static_cast<E>(std::clamp(value, 0, static_cast<int32_t>(last)));
}

// The grid size the document is given: the grid size edit's range 1.0..15.0, so that a damaged
// file cannot ask the page for millions of grid lines.
float documentGridSize(float mm) {
  // NaN compares false with both bounds, so std::clamp would hand it through unchanged. An
  // untouched GridSizeOption of 0 reaches the document as kMinGridSize, while the option itself
  // stays 0.
  if (std::isnan(mm)) return kMinGridSize;
  return std::clamp(mm, kMinGridSize, kMaxGridSize);
}

}  // namespace

float ClampRenderDpi(double dpi) {
  // NaN has to be caught before the clamp, which would return it. DefaultRenderDpi is also the
  // upper bound, so 600 comes back as 300.
  if (std::isnan(dpi)) return static_cast<float>(DefaultRenderDpi);
  return static_cast<float>(std::clamp(dpi, static_cast<double>(kMinRenderDpi),
                                       static_cast<double>(DefaultRenderDpi)));
}

const TSettingsEntry* SettingsEntries() { return kEntries; }

TUserSettings::TUserSettings(TAppState& state) : FState(state) {}
TUserSettings::~TUserSettings() = default;

// A plain join, which relies on the trailing "/" that StartMainWindow gives LocalFolder.
std::string TUserSettings::SettingsFileName() const { return FState.LocalFolder + kSettingsFileName; }

void TUserSettings::LoadSettings(const TSettingsStartValues& start, TdtpDocument* document) {
  // A fresh manager for each load, so that a second load does not add its bindings to those of the
  // first.
  FOptions = std::make_unique<TOptionsManager>();

  // All starting values are set before the file is read; assigned after LoadFromIni they would
  // wipe out what the user had stored.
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
  // While EmuPerUnit is still 0 the division is skipped and BleedMm keeps the value it had.
  if (s.EmuPerUnit != 0) s.BleedMm = start.BleedSpinValue * kEmuPerMillimetre / s.EmuPerUnit;
  s.CurrentPaperPrint = start.CurrentPaperPrint;

  // In the order of kEntries.
  TOptionsManager& o = *FOptions;
  // Variables are bound by address, so they must not move or die while FOptions is in use.
  o.Add(&FPrintQuality, "Render", "PrintQuality");
  o.Add(&FRenderDpi, "Render", "RenderDPI");
  o.Add(&FResampleMethod, "Render", "ResampleMethod");
  o.Add(&FAutoPageUpdate, "Render", "AutoPageUpdate");
  o.Add(&FMultiSelectMethod, "Selection", "MultiSelectMethod");
  o.Add(&FHotzoneScrolling, "View", "HotzoneScrolling");
  o.Add(&FRenderAtScreenRes, "Render", "RenderAtScreenRes");
  o.Add(&FPerformance, "Render", "Performance");
  o.Add(&s.SkinThemeName, "View", "Themes");
  o.Add(&s.LanguageCaption, "View", "Language");
  o.Add(&s.LanguageId, "View", "Language2");
  o.Add(&s.SkinHue, "View", "HUE");
  o.Add(&s.SkinSaturation, "View", "Saturation");
  o.Add(&s.ConnectDbAtStart, "View", "ConnectDB");
  o.Add(&s.UseInches, "View", "CMorINCH");
  o.Add(&s.ShowBleedsOption, "View", "ShowBleeds");
  o.Add(&s.ShowGridOption, "View", "ShowGrid");
  o.Add(&s.GridSizeOption, "View", "GridSize");
  o.Add(&s.SnapGridOption, "View", "SnapGrid");
  o.Add(&s.CutMarkColor, "View", "ParserColor");
  o.Add(&s.CurrentVendor, "Paper", "Vendor");
  o.Add(&s.CurrentPaperModel, "Paper", "PaperModel");
  o.Add(&s.CurrentPaperPrint, "Paper", "PaperPrint");
  o.Add(&s.CutMarkType, "Paper", "CutType");
  o.Add(&s.TemplatesFolder, "Folders", "KatalogTemplates");
  o.Add(&s.ClipartsFolder, "Folders", "KatalogCliparts");
  o.Add(&s.BackgroundsFolder, "Folders", "KatalogBackgr");
  o.Add(&s.ExportFolder, "Folders", "KatalogExport");
  o.LoadFromIni(SettingsFileName());

  // Corrected in the member itself, so that an out-of-range resolution in the file is not written
  // back by the next save.
  FRenderDpi = ClampRenderDpi(FRenderDpi);
  if (document) ApplySettingsToDocument(*document);
}

void TUserSettings::SaveSettings(const TSettingsControls& controls, TdtpDocument* document) {
  // Before the first LoadSettings nothing is bound; the controls are then not read either, and the
  // file stays untouched.
  if (!FOptions) return;
  ReadSettingsFromControls(controls, document);
  // A first start has no profile folder yet.
  std::error_code ec;
  // An error here is not reported and does not stop the attempt to save.
  std::filesystem::create_directories(std::filesystem::path(SettingsFileName()).parent_path(), ec);
  FOptions->SaveToIni(SettingsFileName());
}

void TUserSettings::ReadSettingsFromControls(const TSettingsControls& controls, TdtpDocument* document) {
  TAppState& s = FState;
  s.SkinHue = controls.SkinHue;
  s.SkinSaturation = controls.SkinSaturation;
  s.ConnectDbAtStart = controls.ConnectDbAtStart;
  s.ShowBleedsOption = controls.ShowBleeds;
  // Only the choice is stored; the display unit in use is not switched here.
  s.UseInches = controls.UseInches;
  s.SnapGridOption = controls.SnapToGrid;
  // Without a document the state has still been updated, so a save writes the new values. Grid
  // visibility and size are not among the values taken from the controls above; they go to the
  // document as the state holds them.
  if (!document) return;
  document->SetHelperMethod(s.ShowGridOption ? TdtpHelperMethodType::hmGrid : TdtpHelperMethodType::hmNone);
  document->SetSnapToGrid(s.SnapGridOption);
  document->SetDefaultGridSize(documentGridSize(s.GridSizeOption));
}

void TUserSettings::ApplySettingsToDocument(TdtpDocument& document) const {
  // Ordinals are held to their range only on the way to the document; the members keep their
  // values, and those are what a save writes.
  document.SetPrintQuality(ordinal(FPrintQuality, pqDevice));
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
