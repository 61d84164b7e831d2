// The skin engine: skins are a palette and a Qt style sheet of our own, built in or read from
// "*.skin" files in the skin folder, shifted by a hue offset and a saturation before they are
// applied to the application (or to one widget, for tests).
//
// A skin file is a UTF-8 INI file:
//   [Skin]     Name= (shown in the skin list), StyleSheet= (a file beside it, optional)
//   [Palette]  one "Role=#RRGGBB" a line for the roles Window, WindowText, Base, AlternateBase,
//              Text, Button, ButtonText, BrightText, Highlight, HighlightedText, ToolTipBase,
//              ToolTipText, PlaceholderText, Light, Midlight, Mid, Dark, Shadow, Link
// In the style sheet "@Role@" stands for the shifted colour of that role.
#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace vistrel::app {

// The skin the engine starts with, built in.
inline constexpr const char* kBuiltInSkinName = "Standard";
// The skin whose saturation a switch sets to kOffice2007Saturation.
inline constexpr const char* kOffice2007SkinName = "Office 2007";
inline constexpr int32_t kOffice2007Saturation = -120;
// The engine's saturation before anything sets it.
inline constexpr int32_t kStartSaturation = -30;

// The hue and saturation rule: the colour's hue turned by hue degrees (any integer, taken modulo
// 360) and its HSL saturation multiplied by 2^(saturation / 100), held to 0..1: 0 keeps the
// colour, -100 halves its saturation, 100 doubles it, and no value quite greys a colour (the
// "Office 2007" switch's -120 mutes it). Lightness and alpha stay; eight bits a channel.
QColor AdjustSkinColor(const QColor& colour, int32_t hue, int32_t saturation);

struct TSkin {
  std::string Name;
  QPalette Palette;    // before the shift
  QString StyleSheet;  // with "@Role@" placeholders
};

class TSkinManager : public QObject {
  Q_OBJECT

 public:
  explicit TSkinManager(QObject* parent = nullptr);
  ~TSkinManager() override;

  // Where "*.skin" files are looked for (SkinsFolder).
  void SetSkinDirectory(const std::string& folder);
  const std::string& GetSkinDirectory() const { return FSkinDirectory; }
  // The look goes to target, or to the whole application when target is null (the default).
  void SetTarget(QWidget* target);

  // Reads the skin folder and applies the current skin. A damaged skin file is left out with a
  // note on standard error.
  void Activate();
  bool IsActive() const { return FActive; }
  // The built-in skins, then the skins of the folder sorted by name.
  std::vector<std::string> GetSkinNames() const;
  // The skin the engine starts with.
  std::string DefaultSkinName() const { return kBuiltInSkinName; }

  const std::string& GetSkinName() const { return FSkinName; }
  // Switches to the skin of that name (case-insensitive) and applies it; an unknown name changes
  // nothing and returns false.
  bool SetSkinName(const std::string& name);
  // While a switch is being applied (the track bars ignore their changes then).
  bool IsChangingSkin() const { return FChanging; }

  // Degrees added to every hue, 0..360 on the track bar.
  int32_t GetHueOffset() const { return FHueOffset; }
  void SetHueOffset(int32_t value);
  // Percent, -100..100 on the track bar; a switch to "Office 2007" sets -120.
  int32_t GetSaturation() const { return FSaturation; }
  void SetSaturation(int32_t value);

  // The current skin's palette and style sheet after the shift, as applied.
  QPalette CurrentPalette() const;
  QString CurrentStyleSheet() const;

 signals:
  // After every change of the applied look.
  void SkinApplied();

 private:
  void apply();
  const TSkin* findSkin(const std::string& name) const;

  std::string FSkinDirectory;
  QPointer<QWidget> FTarget;
  std::vector<TSkin> FSkins;  // built-in ones first
  std::string FSkinName = kBuiltInSkinName;
  int32_t FHueOffset = 0;
  int32_t FSaturation = kStartSaturation;
  bool FActive = false;
  bool FChanging = false;
};

}  // namespace vistrel::app
