/*
 * Applies a paper format from the table to the shared state and the open design, and keeps the
 * texts and flags the widgets show. Choosing a format looks up its record, checks its size,
 * selects the unit and sets the page size; the sheet preview is drawn last. A bleed change goes
 * through spinbleedChange, which moves the content, resizes the pages and stretches the shapes at
 * the edges. Lengths are held in millimetres in FState, while spinbleed.Value is in the display
 * unit, so the two must change together when the unit does.
 */
#include "printing/paper/MainPaper.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "docengine/document/dtpDocument.h"
#include "docengine/view/DisplayUnits.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/DecimalRound.h"
#include "platform/rtl/SysUtils.h"
#include "printing/paper/PageSize.h"
#include "printing/paper/PaperInfo.h"

namespace vistrel::printing {
namespace {

std::string withSeparator(std::string text, char separator) {
  if (separator != '.') std::replace(text.begin(), text.end(), '.', separator);
  return text;
}

}  // namespace

std::string TBleedSpin::Text(char decimalSeparator) const {
  return withSeparator(rtl::Format("%.*f", std::clamp(Decimals, 0, 10), Value), decimalSeparator);
}

TfrmMainPaper::TfrmMainPaper(TPaperState& state, Tdatamod& data) : FState(state), FData(data) {}

void TfrmMainPaper::SetDocument(TdtpDocument* document) {
  // Both handlers capture this object, so the old design loses them before the pointer moves on; a
  // null document only disconnects.
  if (FDocument) {
    FDocument->OnSaveAdditionalInfo = nullptr;
    FDocument->OnLoadAdditionalInfo = nullptr;
  }
  FDocument = document;
  if (!FDocument) return;
  FDocument->OnSaveAdditionalInfo = [this](TdtpDocument*, xml::TXmlNode* node) { DocumentSaveAdditionalInfo(node); };
  FDocument->OnLoadAdditionalInfo = [this](TdtpDocument*, xml::TXmlNode* node) { DocumentLoadAdditionalInfo(node); };
}

void TfrmMainPaper::changed() {
  if (OnChanged) OnChanged();
}

std::string TfrmMainPaper::sizeLabel(double mm, double factor) const {
  const int32_t decimals = std::clamp(FState.UnitDecimals, 0, 10);
  // The label is the card plus the bleed on both sides, in the display unit: 88.9 mm with factor
  // 25.4 and a bleed of 0.125 gives 3.5 + 0.25 = 3.75.
  const long double shown = static_cast<long double>(mm) / factor + 2 * static_cast<long double>(spinbleed.Value);
  return withSeparator(rtl::Format("%.*f", decimals, static_cast<double>(rtl::DecimalRound(shown, decimals))),
                       DecimalSeparator) +
         " " + FState.UnitLabel;
}

// Steps 1 to 7 of the application; false when the format cannot be applied.
bool TfrmMainPaper::applyCurrentFormat() {
  FData.FindLayout(FState.CurrentVendor, FState.CurrentPaperModel, FState.CurrentPaperPrint);
  // A print name that finds nothing is dropped for a second lookup by vendor and model; if that is
  // empty too, the format fails without a message.
  if (FData.dbf12->IsEmpty()) FData.FindLayout(FState.CurrentVendor, FState.CurrentPaperModel, "");
  if (FData.dbf12->IsEmpty()) return false;
  TPaperFormat format;
  try {
    format = ReadPaperFormat(*FData.dbf12);
  } catch (const EVistrelError& e) {
    LastMessage = e.what();
    return false;
  }
  // The negated comparison also turns away NaN, which a plain <= 0 test would let through.
  // FState's sizes are still untouched here, so a refused format leaves them as they were.
  if (!(format.DocW > 0 && format.DocH > 0) || !std::isfinite(format.DocW) || !std::isfinite(format.DocH)) {
    LastMessage = rtl::Format("The paper format \"%s\" has no card size and cannot be used", format.LocName.c_str());
    return false;
  }
  svendor = format.Vendor;
  spaper = format.LocName;
  FState.CardWidth = static_cast<float>(format.DocW);
  FState.CardHeight = static_cast<float>(format.DocH);
  // Any unit but "mm" selects inches. The click itself applies the page size with the hundredths
  // still held from before, so ApplyPageSize runs again once they are set below.
  if (format.Units != "mm") {
    sRadioButton1Click();
  } else {
    sRadioButton2Click();
  }
  FState.CardWidth100 = FState.CardWidth * 100;
  FState.CardHeight100 = FState.CardHeight * 100;
  ApplyPageSize();
  return true;
}

void TfrmMainPaper::sdblselectClick() {
  if (!FData.IsOpen()) return;
  LastMessage.clear();
  if (!applyCurrentFormat()) {
    FState.CurrentVendor = StandardVendor;
    FState.CurrentPaperModel = StandardPaperModel;
    svendor = FState.CurrentVendor;
    spaper = FState.CurrentPaperModel;
    // One retry: without the standard format the previous sizes stay as they were.
    applyCurrentFormat();
  }
  // A refusal noted while the design was read takes the place of any message from applying the
  // format. It is cleared once told, so the next choice of a format does not repeat it.
  if (!FReadRefusal.empty()) {
    LastMessage = FReadRefusal;
    FReadRefusal.clear();
    if (OnMessage) OnMessage(LastMessage);
  }
  ShowLayoutPreview();
}

void TfrmMainPaper::ShowLayoutPreview() {
  TPaperFormat format;
  if (FData.IsOpen()) {
    try {
      format = ReadPaperFormat(*FData.dbf12);
    } catch (const EVistrelError&) {
      format = {};  // an unreadable record draws an empty sheet
    }
  }
  const bool inch = format.Units == "in";
  FState.UnitLabel = inch ? "in" : "mm";
  const double f = inch ? 25.4 : 1.0;
  stentcard1 = format.IsTentCard();
  smanuf1 = format.Vendor;
  sfmtname1 = format.LocName;
  sbuswidth1 = sizeLabel(format.DocW, f);
  sbusheight1 = sizeLabel(format.DocH, f);
  sLayout1Caption = sLayout1Hint + " ( " + format.Paper + " )";
  RemoveLayoutPreview();
  scpanelvl = MakeLayoutPreview(format, sLayout1Width, sLayout1Height);
  SheetWidth = scpanelvl->SheetWidth;
  SheetHeight = scpanelvl->SheetHeight;
  changed();
}

void TfrmMainPaper::RemoveLayoutPreview() { scpanelvl.reset(); }

void TfrmMainPaper::cbbDefaultPageSizeChange(const std::string& vendor) {
  if (FUpdating || !FData.IsOpen()) return;
  FData.FindNamesOfVendor(vendor);
  changed();
}

void TfrmMainPaper::ApplyPageSize() {
  FState.ApplyingPageSize = true;
  if (FDocument) ApplyPageSizeToDocument(*FDocument, FState.CardWidth100, FState.CardHeight100, FState.BleedMm);
  if (OnShowSettingsTab) OnShowSettingsTab();
  FState.ApplyingPageSize = false;
  // The labels take their size from the table's current record, not from FState. A closed table or
  // an unreadable field counts as 0, and the label then shows only twice the bleed.
  double docW = 0, docH = 0;
  if (FData.IsOpen()) {
    try {
      docW = FData.dbf12->AsFloat("DOCW");
      docH = FData.dbf12->AsFloat("DOCH");
    } catch (const EVistrelError&) {
    }
  }
  // Widened straight to double, a single 25.4 would be about 25.3999996 and could tip a rounded
  // label.
  const auto factor = static_cast<double>(rtl::SingleAsDecimal(FState.UnitFactor));
  sbuswidth1 = sizeLabel(docW, factor);
  sbusheight1 = sizeLabel(docH, factor);
  changed();
}

void TfrmMainPaper::spinbleedChange() {
  // std::clamp hands NaN back unchanged, so a value that is not finite must become 0 first.
  if (!std::isfinite(spinbleed.Value)) spinbleed.Value = 0;
  spinbleed.Value = std::clamp(spinbleed.Value, spinbleed.MinValue, spinbleed.MaxValue);
  // The shown value of the bleed we hold is that bleed: re-deriving it from the display would
  // drift with every unit switch.
  const double fromValue = spinbleed.Value * FState.UnitFactor;
  // With 3 mm held and inches shown, the value is about 0.11811, which times the factor returns to
  // 3 within the tolerance, so BleedMm stays as it is.
  if (std::abs(fromValue - FState.BleedMm) > 1e-5) FState.BleedMm = static_cast<float>(fromValue);
  std::optional<TEdgeReach> reach;
  if (FDocument) {
    // The reach must be taken before the content moves. Going from 2 to 3 mm shifts a shape at
    // left 0 to 1, where the reach taken inside ApplyPageSize no longer sees it at the edge.
    reach.emplace(*FDocument);
    MoveContentForBleed(*FDocument, FState.BleedMm - FState.PrevBleedMm);
  }
  // With the previous bleed caught up, a repeated call moves the content by 0; selectUnit relies
  // on this when only the unit changes.
  FState.PrevBleedMm = FState.BleedMm;
  ApplyPageSize();
  if (reach) reach->Restore();
  if (FDocument) FDocument->SetModified(true);
}

void TfrmMainPaper::SetBleedText(const std::string& text) {
  std::string t = rtl::Trim(text);
  // A decimal comma is accepted as well, so "2,5" reads as 2.5. A number out of range is pulled to
  // the nearest limit by spinbleedChange.
  std::replace(t.begin(), t.end(), ',', '.');
  const auto value = rtl::TryStrToFloat(t);
  if (!value) return;  // the edit keeps its value
  spinbleed.Value = *value;
  spinbleedChange();
}

void TfrmMainPaper::BleedSpinUpClick() {
  spinbleed.Value = std::min(spinbleed.Value + spinbleed.Increment, spinbleed.MaxValue);
  spinbleedChange();
}

void TfrmMainPaper::BleedSpinDownClick() {
  spinbleed.Value = std::max(spinbleed.Value - spinbleed.Increment, spinbleed.MinValue);
  spinbleedChange();
}

void TfrmMainPaper::spinbleedExit() {
  ApplyPageSize();
  if (FDocument) FDocument->SetModified(true);
}

void TfrmMainPaper::spinbleedKeyDown(int32_t key) {
  if (key == vcl::VK_RETURN) ApplyPageSize();
}

void TfrmMainPaper::selectUnit(TDisplayUnit unit) {
  const TDisplayUnitInfo& info = DisplayUnitInfo(unit);
  // The limit and the unit factor must be in place before spinbleedChange clamps and converts the
  // value; with the old limit, a switch from inches to millimetres could cut the bleed.
  spinbleed.MaxValue = info.BleedMaximum;
  FState.SelectUnit(unit);
  if (FDocument) FDocument->SetRulerUnits(info.Ruler);
  spinbleed.Value = double(FState.BleedMm) / info.Factor;
  spinbleedChange();
  spinbleed.Decimals = info.BleedDecimals;
  spinbleed.Increment = info.BleedIncrement;
  sRadioButton1 = unit == TDisplayUnit::duInch;
  sRadioButton2 = unit == TDisplayUnit::duMillimetre;
  sRadioButton3 = unit == TDisplayUnit::duCentimetre;
  // The change raised inside spinbleedChange still showed the old decimals and radio flags; this
  // call raises it again with the new ones.
  ApplyPageSize();
}

void TfrmMainPaper::sRadioButton1Click() { selectUnit(TDisplayUnit::duInch); }
void TfrmMainPaper::sRadioButton2Click() { selectUnit(TDisplayUnit::duMillimetre); }
void TfrmMainPaper::sRadioButton3Click() { selectUnit(TDisplayUnit::duCentimetre); }

void TfrmMainPaper::sCheckBox4Click(bool checked) {
  sCheckBox4 = checked;
  if (FDocument && FDocument->GetCurrentPage()) FDocument->GetCurrentPage()->Regenerate();
}

void TfrmMainPaper::snaroza1Click(bool checked) {
  snaroza1 = checked;
  if (FDocument) FDocument->Invalidate();
}

void TfrmMainPaper::DocumentSaveAdditionalInfo(xml::TXmlNode* node) {
  if (!node || !FData.IsOpen() || !FState.SavesPaperInfo()) return;
  SavePaperInfo(*node, {sCheckBox4, FState.CurrentVendor, FState.CurrentPaperModel}, *FData.dbf12);
}

void TfrmMainPaper::DocumentLoadAdditionalInfo(xml::TXmlNode* node) {
  if (!node || !FData.IsOpen()) return;
  // Only the names are taken over here. LoadPaperInfo leaves dbf12 without a filter, so
  // sdblselectClick has to look the format up before its record can be used.
  const TPaperInfoRead read = LoadPaperInfo(*node, FData);
  svendor = FState.CurrentVendor = read.PaperVendor;
  spaper = FState.CurrentPaperModel = read.PaperModel;
  FState.DocShowBleeds = read.ShowBleeds;
  FState.CurrentPaperPrint = read.Name;
  LastMessage = read.Refused.empty() ? std::string() : lang::LangConstant("paperFormatRefused") + " " + read.Refused;
  FReadRefusal = LastMessage;
}

}  // namespace vistrel::printing
