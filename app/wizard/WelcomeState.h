// The rules of the welcome dialog `Twelcome`: the main window suspended and disabled while it is
// shown, one thumbnail for each of the first eight recent designs, the language and skin lists
// that mirror the main window's, and the logo links. Toolkit-free; the main window reaches it
// through IWelcomeHost.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/files/DesignThumbnail.h"

namespace vistrel {
class TsdStorage;
}

namespace vistrel::app {

class TAppState;

inline constexpr int32_t kWelcomeHeight = 458;
inline constexpr int32_t kWelcomeThumbWidth = 174;
inline constexpr int32_t kWelcomeThumbHeight = 115;
inline constexpr int32_t kWelcomeMaxThumbs = 8;
// The skin the first start switches to when the current one is not from a packed skin file.
inline constexpr int32_t kWelcomeStartSkin = 9;

// What the dialog needs of the main window and its recent-file list.
class IWelcomeHost {
 public:
  virtual ~IWelcomeHost() = default;
  virtual void SetMainEnabled(bool enabled) = 0;
  // The recent designs in list order, and dropping one (the File menu is rebuilt after it).
  virtual std::vector<std::string> RecentFiles() const = 0;
  virtual void RemoveRecent(int32_t index) = 0;
  virtual int32_t MainLanguageIndex() const = 0;
  // Selects the main window's language entry and switches the program to it.
  virtual void SetMainLanguage(int32_t index) = 0;
  virtual int32_t MainSkinIndex() const = 0;
  virtual int32_t SkinCount() const = 0;
  // Selects the main window's skin entry and applies it.
  virtual void SetMainSkin(int32_t index) = 0;
  virtual bool CurrentSkinIsPacked() const = 0;
  virtual bool SkinningOn() const = 0;
  virtual void SetSkinningOn() = 0;
};

struct TWelcomeThumb {
  std::string FileName;  // the recent entry it stands for
  std::string Caption;   // the file name without folder and extension
  TTilePicture Picture;
};

class TWelcomeState {
 public:
  // Both are borrowed and must outlive the state.
  TWelcomeState(TAppState& state, IWelcomeHost& host) : FState(state), FHost(host) {}

  // Once at start-up: suspends the main window, and on a first start picks the start skin when
  // the skin list has it (else the skin stays).
  void FormCreate();
  // Every show: suspends and disables the main window, drops the recent entries whose file is
  // gone and builds one thumbnail for each of the first eight that remain. placeholder is the
  // "noimage.jpg" picture file.
  void FormShow(TsdStorage& storage, const std::string& placeholder);
  // Every way of closing: the main window runs again.
  bool FormCloseQuery();

  const std::vector<TWelcomeThumb>& Thumbs() const { return FThumbs; }
  // The recent entry thumbnail index stands for; nothing for an index without a thumbnail.
  std::optional<std::string> ThumbEntry(int32_t index) const;

  // The dialog's language list changed to index: true when the main window switched (the dialog
  // then re-captions); the language already selected does nothing.
  bool LanguageChange(int32_t index);
  // The dialog's skin list changed to index; an index outside the list changes no skin.
  void SkinChange(int32_t index);

  // The address a logo opens: the localised constant "homepage" when it is a web address.
  static std::optional<std::string> HomePage();

 private:
  TAppState& FState;
  IWelcomeHost& FHost;
  std::vector<TWelcomeThumb> FThumbs;
};

}  // namespace vistrel::app
