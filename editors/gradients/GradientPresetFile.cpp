/*
 * Turns a gradient effect into preset XML and back. Saving writes the effect's own XML; reading
 * goes from file to text to a checked TGradientPreset, and only ApplyGradientPreset touches an
 * effect, so a refused file leaves it unchanged. The preset keeps the parsed document, because
 * colour and alpha stops are read from it only when it is applied.
 */
#include "editors/gradients/GradientPresetFile.h"

#include "docengine/storage/dtpXmlBitmaps.h"
#include "editors/gradients/ContentFiles.h"
#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"

namespace vistrel::editors {

namespace {

[[noreturn]] void damaged(const std::string& why) { throw EGradientPresetError("Damaged gradient preset: " + why); }

// Gives the first exact match. An unknown or missing name is no error: the setting stays unset,
// and applying the preset leaves the effect's own value.
template <class NameOf>
std::optional<int32_t> indexOfName(const std::string& name, int32_t count, NameOf nameOf) {
  for (int32_t i = 0; i < count; ++i)
    if (nameOf(i) == name) return i;
  return std::nullopt;
}

// A missing list passes, and so does one with exactly the maximum.
void checkStops(const xml::TXmlNode* list) {
  if (list && static_cast<int32_t>(list->NodesByName("Stop").size()) > MaxGradientPresetStops)
    damaged("too many stops");
}

}  // namespace

std::string GradientPresetText(TdtpGradientEffect& effect) {
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("");
  effect.SaveToXml(doc->GetRoot());
  // WriteToString leaves the declaration out, as presets have always been written.
  return doc->GetRoot()->WriteToString();
}

void SaveGradientPreset(TdtpGradientEffect& effect, const std::string& fileName) {
  // The text is complete before the writer exists, so an effect that fails to serialise does not
  // touch the file.
  const std::string text = GradientPresetText(effect);
  rtl::TSafeFileWriter writer(fileName);
  writer.Stream().WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  writer.Commit();
}

TGradientPreset ParseGradientPreset(std::string_view text) {
  // Checked here too, since text can arrive without passing through ReadGradientPresetFile.
  if (text.size() > MaxGradientPresetBytes) damaged("too large");
  auto doc = std::make_shared<xml::TNativeXml>();
  try {
    doc->LoadFromString(text);
    xml::TXmlNode* root = doc->GetRoot();
    if (root->GetName().empty()) root->SetName("Gradient");
    // A root with another name becomes a child of a new Gradient root: a text that is just a
    // Color1 element is then read as a gradient holding that colour.
    if (root->GetName() != "Gradient") doc->LoadFromString("<Gradient>" + root->WriteToString() + "</Gradient>");
  } catch (const xml::EXmlError& e) {
    damaged(e.what());
  }
  const xml::TXmlNode* root = doc->GetRoot();
  TGradientPreset preset;
  // A missing colour counts as 0, fully transparent black. Others are signed decimal numbers whose
  // bits are the pixel: -65536 becomes 0xFFFF0000, opaque red.
  auto color = [&](const char* name) {
    const std::string value = root->ReadString(name);
    if (value.empty()) return TColor32(0);
    const std::optional<int32_t> v = rtl::TryStrToInt(value);
    if (!v) damaged(std::string("no colour in ") + name);
    return static_cast<TColor32>(*v);
  };
  preset.Color1 = color("Color1");
  preset.Color2 = color("Color2");
  preset.Direction = indexOfName(root->ReadString("Direction"), 9, GradientDirectionName);
  preset.FillMethod = indexOfName(root->ReadString("FillMethod"), 4, GradientFillMethodName);
  const int32_t method = root->ReadInteger("PaletteMethod", 0);
  // The range is checked before the cast, so PaletteMethod holds a known method.
  if (method < pmTwoColors || method > pmCustom) damaged("unknown palette method");
  preset.PaletteMethod = static_cast<TdtpPaletteMethodType>(method);
  if (method == pmPreset)
    preset.Preset = indexOfName(root->ReadString("Preset"), GradientPresetCount(), GradientPresetName);
  if (method == pmColorStops) {
    checkStops(root->NodeByName("ColorStops"));
    checkStops(root->NodeByName("AlphaStops"));
  }
  if (method == pmCustom) {
    const xml::TXmlNode* palette = root->NodeByName("Palette");
    if (!palette) damaged("no palette");
    const std::vector<xml::TXmlNode*> entries = palette->NodesByName("C");
    // The count must match exactly, as the entries are written into the fixed array by position.
    if (entries.size() != TdtpGradientPalette().size()) damaged("the palette needs 1024 entries");
    TdtpGradientPalette p{};
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::optional<int32_t> v = rtl::TryStrToInt(entries[i]->GetValue());
      if (!v) damaged("unreadable palette entry");
      p[i] = static_cast<TColor32>(*v);
    }
    preset.Palette = p;
  }
  preset.Document = std::move(doc);
  return preset;
}

// Adds the file name to a parse error, giving for example: Damaged gradient preset: no palette
// ("sky.vsg").
TGradientPreset ReadGradientPresetFile(const std::string& fileName) {
  const std::optional<std::string> text = ReadContentFile(fileName, MaxGradientPresetBytes);
  if (!text) throw EGradientPresetError(rtl::Format("Cannot open file \"%s\"", fileName.c_str()));
  try {
    return ParseGradientPreset(*text);
  } catch (const EGradientPresetError& e) {
    throw EGradientPresetError(rtl::Format("%s (\"%s\")", e.what(), fileName.c_str()));
  }
}

// Colours and both stop lists are replaced outright, so old stops do not survive a preset without
// any. Direction, fill method, named preset and custom palette change only where the preset has
// them. The palette method comes after all of these, since the rebuild uses them.
void ApplyGradientPreset(const TGradientPreset& preset, TdtpGradientEffect& effect) {
  effect.GetStopsAlpha().Clear();
  effect.GetStops().Clear();
  effect.SetColor1(preset.Color1);
  effect.SetColor2(preset.Color2);
  if (preset.Direction) effect.SetDirection(*preset.Direction);
  if (preset.FillMethod) effect.SetFillMethod(*preset.FillMethod);
  if (preset.PaletteMethod == pmPreset && preset.Preset) effect.SetPreset(*preset.Preset);
  if (preset.PaletteMethod == pmColorStops && preset.Document) {
    effect.GetStops().LoadFromXml(preset.Document->GetRoot()->NodeByName("ColorStops"));
    effect.GetStopsAlpha().LoadFromXml(preset.Document->GetRoot()->NodeByName("AlphaStops"));
  }
  if (preset.Palette) effect.GetCustomPalette() = *preset.Palette;
  // Through the custom method, so that the effect rebuilds its palette from what it now holds.
  effect.SetPaletteMethod(pmCustom);
  effect.SetPaletteMethod(preset.PaletteMethod);
  effect.BuildPalette();
}

// Cuts the last four characters whatever they are, so the name must end in a dot and three
// letters: "sky.jpg" with ".vsg" gives "sky.vsg". A name shorter than four characters leaves only
// the extension.
std::string WithFileExtension(const std::string& fileName, std::string_view extension) {
  return fileName.substr(0, fileName.size() >= 4 ? fileName.size() - 4 : 0) + std::string(extension);
}

}  // namespace vistrel::editors
