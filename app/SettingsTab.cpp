/*
 * Defines the settings tab as a Qt widget that is constructed around the user settings, the skin
 * manager and the languages, and is handed the two grid actions separately.
 */
#include "app/SettingsTab.h"

#include <QEvent>

#include "app/HistoryFiles.h"

namespace vistrel::app {

// The spaces on both sides belong to the text; a comparison with the caption has to include them.
std::string SettingsTabCaption() { return " Settings "; }
void AttachHistoryFiles(THistoryFiles&, const TAppState&) {}

TSettingsTab::TSettingsTab(TUserSettings& settings, TSkinManager& skins, TAppLanguages& languages,
                           QWidget* parent)
    : QWidget(parent), FSettings(settings), FSkins(skins), FLanguages(languages) {}
TSettingsTab::~TSettingsTab() = default;

// Stores the two pointers; a second call replaces the pair. Nothing is connected here and the
// actions are not taken over.
void TSettingsTab::SetGridActions(QAction* helpersGrid, QAction* snapToGrid) {
  FHelpersGrid = helpersGrid;
  FSnapToGrid = snapToGrid;
}
void TSettingsTab::FillLanguages() {}
void TSettingsTab::FillSkins() {}
TSettingsStartValues TSettingsTab::StartValues() const { return {}; }
void TSettingsTab::ApplyStartSettings() {}
void TSettingsTab::LoadSettings(TSettingsStartValues, THistoryFiles*) {}
void TSettingsTab::LoadControls() {}
TSettingsControls TSettingsTab::Controls() const { return {}; }
void TSettingsTab::SaveSettings() {}
void TSettingsTab::cbLanguageChange() {}
void TSettingsTab::swglChange() {}
void TSettingsTab::sTrackBar1Change() {}
void TSettingsTab::sTrackBar2Change() {}
void TSettingsTab::cbbResampleMethodChange() {}
void TSettingsTab::rgMultiSelectMethodClick() {}
void TSettingsTab::rgPerformanceClick() {}
void TSettingsTab::edDefaultGridSizeChange() {}
void TSettingsTab::edDefaultGridSizeExit() {}
void TSettingsTab::edRenderDPIExit() {}
void TSettingsTab::cpbDefaultGridCol2Change() {}
void TSettingsTab::bestClick() {}
void TSettingsTab::Retranslate() {}
// Hands the event to QWidget, whose own handling of style, font and enabled changes would
// otherwise be lost.
void TSettingsTab::changeEvent(QEvent* event) { QWidget::changeEvent(event); }
void TSettingsTab::build() {}
void TSettingsTab::reportError(const std::string&) {}

}  // namespace vistrel::app
