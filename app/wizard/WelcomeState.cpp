/*
 * Drives the main window and its recent-file list through FHost while the dialog is up. Showing
 * marks the main window suspended and disables it, then rebuilds FThumbs from the recent files
 * that still exist; closing clears the mark and enables the window again. Thumbnail lookups read
 * FThumbs, while language and skin picks go straight to FHost.
 */
#include "app/wizard/WelcomeState.h"

#include "app/AppState.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WebAddress.h"

namespace vistrel::app {

void TWelcomeState::FormCreate() {
  FState.MainTag = MainSuspendedTag;
  FHost.SetMainEnabled(true);
  if (FHost.CurrentSkinIsPacked()) return;
  // The program may ship fewer skins than the start skin's index.
  if (kWelcomeStartSkin >= FHost.SkinCount()) return;
  FHost.SetMainSkin(kWelcomeStartSkin);
  if (!FHost.SkinningOn()) FHost.SetSkinningOn();
}

void TWelcomeState::FormShow(TsdStorage& storage, const std::string& placeholder) {
  FState.MainTag = MainSuspendedTag;
  FHost.SetMainEnabled(false);
  const std::vector<std::string> before = FHost.RecentFiles();
  // Runs from the end because removing an entry shifts those after it: with entries 1 and 2 of
  // three gone, 2 is dropped first and 1 still names the right file.
  for (int32_t i = static_cast<int32_t>(before.size()) - 1; i >= 0; --i)
    if (!rtl::FileExists(before[i])) FHost.RemoveRecent(i);
  // Read again, since before still holds the removed entries.
  const std::vector<std::string> entries = FHost.RecentFiles();
  FThumbs.clear();
  // Exactly one thumbnail an entry, whatever its file holds: thumbnail i must open entry i.
  for (size_t i = 0; i < entries.size() && i < static_cast<size_t>(kWelcomeMaxThumbs); ++i) {
    TWelcomeThumb thumb;
    thumb.FileName = entries[i];
    thumb.Caption = rtl::ChangeFileExt(rtl::ExtractFileName(entries[i]), "");
    thumb.Picture = LoadTilePicture(storage, rtl::ChangeFileExt(entries[i], ".jpg"), entries[i], placeholder);
    FThumbs.push_back(std::move(thumb));
  }
}

bool TWelcomeState::FormCloseQuery() {
  FState.MainTag = 0;
  FHost.SetMainEnabled(true);
  return true;
}

std::optional<std::string> TWelcomeState::ThumbEntry(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(FThumbs.size())) return std::nullopt;
  return FThumbs[static_cast<size_t>(index)].FileName;
}

bool TWelcomeState::LanguageChange(int32_t index) {
  if (index < 0 || index == FHost.MainLanguageIndex()) return false;
  FHost.SetMainLanguage(index);
  return true;
}

void TWelcomeState::SkinChange(int32_t index) {
  if (index >= 0 && index < FHost.SkinCount() && index != FHost.MainSkinIndex()) FHost.SetMainSkin(index);
  // Stands outside the test above, so picking the skin already selected still turns skinning on.
  if (!FHost.SkinningOn()) FHost.SetSkinningOn();
}

std::optional<std::string> TWelcomeState::HomePage() {
  // Language files are outside input: only a web address goes to the desktop's browser.
  const std::string address = lang::LangConstant("homepage");
  if (!rtl::IsWebAddress(address)) return std::nullopt;
  return address;
}

}  // namespace vistrel::app
