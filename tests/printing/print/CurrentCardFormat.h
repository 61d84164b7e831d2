// A vendor's 85 x 55 mm format, ten to an A4 sheet, added to the paper database and made the main
// window's current one, as a user who chose it on the paper tab has it.
#pragma once

#include <string>

#include "app/AppState.h"
#include "app/contacts/DataModule.h"
#include "app/window/MainWindow.h"
#include "printing/paper/MainPaper.h"
#include "printing/paper/PaperSettingsWidgets.h"
#include "printing/paper/PaperTables.h"

namespace vistrel::test {

inline printing::TPaperFormat MakeCardFormatCurrent(app::TfrmMain& window, app::TDataModule& data,
                                                    app::TAppState& state, const std::string& vendor) {
  printing::TPaperFormat f;
  f.Vendor = vendor;
  f.LocName = "Karty 85x55";
  f.Name = "A4, 10";
  f.Paper = "A4";
  f.Units = "mm";
  f.DocW = 85;
  f.DocH = 55;
  f.MLeft = f.BLeft = 20 * printing::EmuPerMillimetre;
  f.MTop = f.BTop = 11 * printing::EmuPerMillimetre;
  f.NumAcross = 2;
  f.NumDown = 5;
  f.LayoutGroup = "Business Cards";
  printing::Tdatamod& paper = data.Paper;
  paper.dbf12->Insert(f.Fields());
  paper.dbvend->Insert({{"VENDOR", db::TFieldValue{f.Vendor}}});
  paper.dbname->Insert({{"LOCNAME", db::TFieldValue{f.LocName}}, {"VENDOR", db::TFieldValue{f.Vendor}}});
  state.CurrentVendor = f.Vendor;
  state.CurrentPaperModel = f.LocName;
  state.CurrentPaperPrint = f.Name;
  window.Paper().sdblselectClick();
  window.PaperPage().FillVendors();
  return f;
}

}  // namespace vistrel::test
