/*
 * Builds the list of selectable skins and pushes the current one, shifted in hue and saturation,
 * onto the target widget or the application. Activate fills the list, and until it has run the hue
 * and saturation setters only store their values while SetSkinName finds no name and returns
 * false. After that, a skin switch or a changed shift ends in apply, which works out palette and
 * style sheet afresh from the skin's stored, unshifted colours, so repeated shifts never add up.
 * The names in kRoles tie the parts together: they are the keys read from a skin file, the roles
 * that get shifted and the placeholders in the sheet.
 */
#include "app/settings/SkinManager.h"

#include <QApplication>
#include <QFile>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>

#include "platform/ini/IniFiles.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::app {
namespace {

// A style sheet is a few kilobytes; anything far larger is no skin of ours.
constexpr qint64 kMaxStyleSheetBytes = 256 * 1024;

struct TRoleName {
  const char* Name;
  QPalette::ColorRole Role;
};

// A role missing here is neither read from a skin file nor shifted, and its "@Role@" stays in the
// sheet as plain text.
constexpr TRoleName kRoles[] = {
    {"Window", QPalette::Window},
    {"WindowText", QPalette::WindowText},
    {"Base", QPalette::Base},
    {"AlternateBase", QPalette::AlternateBase},
    {"Text", QPalette::Text},
    {"Button", QPalette::Button},
    {"ButtonText", QPalette::ButtonText},
    {"BrightText", QPalette::BrightText},
    {"Highlight", QPalette::Highlight},
    {"HighlightedText", QPalette::HighlightedText},
    {"ToolTipBase", QPalette::ToolTipBase},
    {"ToolTipText", QPalette::ToolTipText},
    {"PlaceholderText", QPalette::PlaceholderText},
    {"Light", QPalette::Light},
    {"Midlight", QPalette::Midlight},
    {"Mid", QPalette::Mid},
    {"Dark", QPalette::Dark},
    {"Shadow", QPalette::Shadow},
    {"Link", QPalette::Link},
};

constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

void note(const std::string& text) { std::cerr << "Vistrel: " << text << std::endl; }

// "#RRGGBB", nothing else.
std::optional<QColor> parseColour(const std::string& text) {
  const std::string t(rtl::Trim(text));
  if (t.size() != 7 || t[0] != '#') return std::nullopt;
  uint32_t rgb = 0;
  for (size_t i = 1; i < 7; ++i) {
    const char c = t[i];
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else
      return std::nullopt;
    // Each digit moves the earlier ones up four bits: "1A" gives 1, then 1 * 16 + 10 = 26. Six
    // digits fill 24 bits, and the opaque alpha is added on return.
    rgb = rgb << 4 | digit;
  }
  return QColor(static_cast<QRgb>(0xFF000000u | rgb));
}

// The skin of a "*.skin" file, or nothing (with a note) when it is no skin.
std::optional<TSkin> readSkinFile(const std::string& fileName, const QPalette& base) {
  const ini::TMemIniFile file(fileName);
  if (file.GetLoadState() != ini::TIniLoadState::lsLoaded) {
    note(file.LoadNote().empty() ? "The skin file \"" + fileName + "\" cannot be read." : file.LoadNote());
    return std::nullopt;
  }
  TSkin skin;
  skin.Name = rtl::Trim(file.ReadString("Skin", "Name", ""));
  if (skin.Name.empty()) {
    note("The skin file \"" + fileName + "\" names no skin.");
    return std::nullopt;
  }
  skin.Palette = base;
  // A role the file omits keeps the colour of base, while one malformed colour rejects the whole
  // skin. Disabled is skipped here because it is derived below from the finished Active colours.
  for (const auto& [name, role] : kRoles) {
    const auto text = file.FindString("Palette", name);
    if (!text) continue;
    const auto colour = parseColour(*text);
    if (!colour) {
      note("The skin file \"" + fileName + "\" has a colour that is not #RRGGBB: " + name + ".");
      return std::nullopt;
    }
    for (QPalette::ColorGroup group : kGroups)
      if (group != QPalette::Disabled) skin.Palette.setColor(group, role, *colour);
  }
  // Disabled texts take the placeholder colour, which the skin keeps readable on its window, base
  // and button colours (faded into the window they were not).
  const QColor faded = skin.Palette.color(QPalette::Active, QPalette::PlaceholderText);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    skin.Palette.setColor(QPalette::Disabled, role, faded);
  // Disabled grounds copy the Active ones; otherwise a disabled control would keep the ground of
  // base inside a skinned window.
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
    skin.Palette.setColor(QPalette::Disabled, role, skin.Palette.color(QPalette::Active, role));

  const std::string sheet = rtl::Trim(file.ReadString("Skin", "StyleSheet", ""));
  if (!sheet.empty()) {
    // Only a file beside the skin file.
    if (sheet.find('/') != std::string::npos || sheet == "." || sheet == "..") {
      note("The skin file \"" + fileName + "\" names a style sheet outside its folder.");
      return std::nullopt;
    }
    QFile qss(QString::fromStdString(rtl::ExtractFilePath(fileName) + sheet));
    // The size is asked only once the file is open. Exactly 262144 bytes still pass; a larger or
    // unreadable sheet drops the whole skin, not just its sheet.
    if (!qss.open(QIODevice::ReadOnly) || qss.size() > kMaxStyleSheetBytes) {
      note("The style sheet \"" + sheet + "\" of the skin \"" + skin.Name + "\" cannot be read.");
      return std::nullopt;
    }
    skin.StyleSheet = QString::fromUtf8(qss.read(kMaxStyleSheetBytes));
  }
  return skin;
}

}  // namespace

QColor AdjustSkinColor(const QColor& colour, int32_t hue, int32_t saturation) {
  const QColor hsl = colour.toHsl();
  float h, s, l, a;
  hsl.getHslF(&h, &s, &l, &a);
  if (h >= 0) {
    // C++ keeps the sign of a remainder, hence the second step: -30 gives -30, then 330. A hue of
    // 180 degrees (0.5) becomes 0.5 + 0.917 = 1.417, and fmod brings it to 0.417, which is 150
    // degrees.
    const int32_t turn = ((hue % 360) + 360) % 360;
    h = std::fmod(h + static_cast<float>(turn) / 360.0f, 1.0f);
  } else {
    h = 0;  // no hue to turn; a grey stays grey whatever the saturation
  }
  // Each 100 halves or doubles the saturation; bounded so that the power stays finite.
  const float factor = std::exp2(static_cast<float>(std::clamp(saturation, -10000, 10000)) / 100.0f);
  // With saturation -120 the factor is 2^-1.2, about 0.435, so 0.8 drops to about 0.35; with 100
  // the product 1.6 is held at 1.
  s = std::clamp(s * factor, 0.0f, 1.0f);
  // Eight bits a channel, as the palette and the style sheet show it.
  return QColor::fromRgba(QColor::fromHslF(h, s, l, a).rgba());
}

TSkinManager::TSkinManager(QObject* parent) : QObject(parent) {}
TSkinManager::~TSkinManager() = default;

void TSkinManager::SetSkinDirectory(const std::string& folder) { FSkinDirectory = folder; }

void TSkinManager::SetTarget(QWidget* target) { FTarget = target; }

void TSkinManager::Activate() {
  FSkins.clear();
  // Taken from the style, not from the application's palette, which an earlier apply may already
  // have shifted.
  const QPalette standard = QApplication::style()->standardPalette();
  QPalette builtIn = standard;
  // The style's own disabled grey is hard to read on its light window, and its white on the light
  // highlight blue as well.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    builtIn.setColor(QPalette::Disabled, role, QColor(0x5F, 0x5F, 0x5F));
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    builtIn.setColor(group, QPalette::Highlight, QColor(0x2A, 0x6D, 0xB0));
  FSkins.push_back({kBuiltInSkinName, builtIn, QString()});

  std::vector<TSkin> found;
  std::error_code ec;
  // Errors go to ec instead of being thrown: a missing folder gives no entries and a failure
  // midway ends the loop, keeping the skins found so far.
  if (!FSkinDirectory.empty())
    for (std::filesystem::directory_iterator it(FSkinDirectory, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string path = it->path().string();
      if (rtl::LowerCase(rtl::ExtractFileExt(path)) != ".skin") continue;
      auto skin = readSkinFile(path, standard);
      if (!skin) continue;
      const auto same = [&](const TSkin& other) { return rtl::SameText(other.Name, skin->Name); };
      // Names are compared without case, against the built-in skin too, so a file naming itself
      // "standard" is left out. Lookup by name could never reach a second skin of the same name.
      if (std::any_of(FSkins.begin(), FSkins.end(), same) || std::any_of(found.begin(), found.end(), same)) {
        note("The skin \"" + skin->Name + "\" is named twice; \"" + path + "\" is left out.");
        continue;
      }
      found.push_back(std::move(*skin));
    }
  // Only the folder's skins are sorted, so the built-in one stays first.
  std::sort(found.begin(), found.end(),
            [](const TSkin& a, const TSkin& b) { return rtl::CompareText(a.Name, b.Name) < 0; });
  for (auto& skin : found) FSkins.push_back(std::move(skin));

  // Must be set before apply, which does nothing while it is false. On a repeated call the chosen
  // skin survives if it is still in the list.
  FActive = true;
  if (!findSkin(FSkinName)) FSkinName = kBuiltInSkinName;
  apply();
}

std::vector<std::string> TSkinManager::GetSkinNames() const {
  std::vector<std::string> names;
  for (const TSkin& skin : FSkins) names.push_back(skin.Name);
  return names;
}

// Stores the skin's own spelling, so "standard" selects "Standard". FChanging is true throughout
// apply, so directly connected SkinApplied handlers can tell a switch from a hue or saturation
// change.
bool TSkinManager::SetSkinName(const std::string& name) {
  const TSkin* skin = findSkin(name);
  if (!skin) return false;
  FChanging = true;
  FSkinName = skin->Name;
  apply();
  FChanging = false;
  return true;
}

// An unchanged value returns early, with no repaint and no SkinApplied. The value is stored as
// given; AdjustSkinColor does the wrapping.
void TSkinManager::SetHueOffset(int32_t value) {
  if (value == FHueOffset) return;
  FHueOffset = value;
  apply();
}

void TSkinManager::SetSaturation(int32_t value) {
  if (value == FSaturation) return;
  FSaturation = value;
  apply();
}

// Before Activate the list is empty and the style's palette is returned unshifted. Afterwards all
// three groups are shifted, Disabled included.
QPalette TSkinManager::CurrentPalette() const {
  const TSkin* skin = findSkin(FSkinName);
  if (!skin) return QApplication::style()->standardPalette();
  QPalette palette = skin->Palette;
  for (QPalette::ColorGroup group : kGroups)
    for (const auto& [name, role] : kRoles)
      palette.setColor(group, role,
                       AdjustSkinColor(skin->Palette.color(group, role), FHueOffset, FSaturation));
  return palette;
}

QString TSkinManager::CurrentStyleSheet() const {
  const TSkin* skin = findSkin(FSkinName);
  if (!skin || skin->StyleSheet.isEmpty()) return {};
  const QPalette palette = CurrentPalette();
  QString sheet = skin->StyleSheet;
  // The closing "@" keeps "@Window@" from matching inside "@WindowText@". Only Active colours
  // reach the sheet.
  for (const auto& [name, role] : kRoles)
    sheet.replace(QLatin1Char('@') + QLatin1String(name) + QLatin1Char('@'),
                  palette.color(QPalette::Active, role).name(QColor::HexRgb));
  return sheet;
}

// An empty sheet is set as well, which clears the one left by the previous skin. FTarget turns
// null when its widget is destroyed, and the look then goes to the application.
void TSkinManager::apply() {
  if (!FActive) return;
  const QPalette palette = CurrentPalette();
  const QString sheet = CurrentStyleSheet();
  // A new sheet polishes every widget with the palette it finds and puts that palette back: the
  // new palette goes before it, so the widgets' grounds follow their captions, and after it.
  if (FTarget) {
    FTarget->setPalette(palette);
    FTarget->setStyleSheet(sheet);
    FTarget->setPalette(palette);
  } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QApplication::setPalette(palette);
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(palette);
  }
  emit SkinApplied();
}

// The pointer leads into FSkins and is valid only until Activate rebuilds that list.
const TSkin* TSkinManager::findSkin(const std::string& name) const {
  for (const TSkin& skin : FSkins)
    if (rtl::SameText(skin.Name, name)) return &skin;
  return nullptr;
}

}  // namespace vistrel::app
