/*
 * Copies the program's setting variables from and to an INI file through a list of untyped
 * references. The Add overloads turn the static type of a pointer into a kind, addItem stores
 * both, and the item's read and write switch on the kind to cast the pointer back. The variables
 * therefore have to outlive their items, or at least the last load or save, which may be the one
 * in the destructor. Loading also records the file name that a later Save uses.
 */
#include "app/settings/OptionsManager.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <typeinfo>

#include "platform/ini/IniFiles.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::app {
namespace {

[[noreturn]] void unknownType() { throw EOptionsError("Unknown option type"); }

// The integer of a key, or nothing when it is missing or no integer.
std::optional<int32_t> readInt(const ini::TMemIniFile& ini, const std::string& section,
                               const std::string& key) {
  // An empty result lets the byte and word cases leave their variable alone, with no default to
  // pass through.
  const auto text = ini.FindString(section, key);
  if (!text) return std::nullopt;
  return rtl::TryStrToInt(*text);
}

}  // namespace

// The const covers the registration only; the variable behind Ref is changed. The casts are
// unchecked, so DataType must match the type Ref really points to.
void TOptionsItem::ReadFromIni(const ini::TMemIniFile& ini) const {
  switch (DataType) {
    case odBoolean: {
      auto& v = *static_cast<bool*>(Ref);
      // The present value is handed in as the default, so a missing key writes the same value
      // back.
      v = ini.ReadBool(Section, Ident, v);
      break;
    }
    case odByte:
      // The cast keeps the low eight bits: 300 in the file is stored as 44.
      if (auto v = readInt(ini, Section, Ident)) *static_cast<uint8_t*>(Ref) = static_cast<uint8_t>(*v);
      break;
    case odWord:
      if (auto v = readInt(ini, Section, Ident)) *static_cast<uint16_t*>(Ref) = static_cast<uint16_t>(*v);
      break;
    case odInteger: {
      auto& v = *static_cast<int32_t*>(Ref);
      v = ini.ReadInteger(Section, Ident, v);
      break;
    }
    case odString: {
      auto& v = *static_cast<std::string*>(Ref);
      v = ini.ReadString(Section, Ident, v);
      break;
    }
    case odWideString:
      if (auto v = ini.FindString(Section, Ident)) *static_cast<std::u16string*>(Ref) = rtl::Utf8ToUtf16(*v);
      break;
    case odSingle: {
      auto& v = *static_cast<float*>(Ref);
      // Widening the float to double for the default is exact, so a missing key gives the same
      // value back. NaN and infinity fail the comparison below as well and leave the variable
      // alone.
      const double d = ini.ReadFloat(Section, Ident, v);
      // A value past the single's range is as unreadable as a word.
      if (std::fabs(d) <= std::numeric_limits<float>::max()) v = static_cast<float>(d);
      break;
    }
    case odDouble: {
      auto& v = *static_cast<double*>(Ref);
      v = ini.ReadFloat(Section, Ident, v);
      break;
    }
    case odFont: {
      auto& font = *static_cast<TFont*>(Ref);
      // Each part has its own key and its own default, so a file holding only the size changes
      // only the size.
      font.SetName(ini.ReadString(Section, Ident + "_Name", font.GetName()));
      font.SetSize(ini.ReadInteger(Section, Ident + "_Size", font.GetSize()));
      font.SetColor(ini.ReadInteger(Section, Ident + "_Color", font.GetColor()));
      // Only their own bits: underline and strike-out stay as they are.
      font.SetStyleBit(fsBold, ini.ReadBool(Section, Ident + "_Bold", font.HasStyle(fsBold)));
      font.SetStyleBit(fsItalic, ini.ReadBool(Section, Ident + "_Italic", font.HasStyle(fsItalic)));
      break;
    }
    case odRect: {
      auto& r = *static_cast<gr32::TRect*>(Ref);
      r.Left = ini.ReadInteger(Section, Ident + "_Left", r.Left);
      r.Top = ini.ReadInteger(Section, Ident + "_Top", r.Top);
      r.Right = ini.ReadInteger(Section, Ident + "_Right", r.Right);
      r.Bottom = ini.ReadInteger(Section, Ident + "_Bottom", r.Bottom);
      break;
    }
    default:
      unknownType();
  }
}

void TOptionsItem::WriteToIni(ini::TMemIniFile& ini) const {
  switch (DataType) {
    case odBoolean:
      ini.WriteBool(Section, Ident, *static_cast<const bool*>(Ref));
      break;
    case odByte:
      ini.WriteInteger(Section, Ident, *static_cast<const uint8_t*>(Ref));
      break;
    case odWord:
      ini.WriteInteger(Section, Ident, *static_cast<const uint16_t*>(Ref));
      break;
    case odInteger:
      ini.WriteInteger(Section, Ident, *static_cast<const int32_t*>(Ref));
      break;
    case odString:
      ini.WriteString(Section, Ident, *static_cast<const std::string*>(Ref));
      break;
    case odWideString:
      ini.WriteString(Section, Ident, rtl::Utf16ToUtf8(*static_cast<const std::u16string*>(Ref)));
      break;
    case odSingle:
      ini.WriteSingle(Section, Ident, *static_cast<const float*>(Ref));
      break;
    case odDouble:
      ini.WriteFloat(Section, Ident, *static_cast<const double*>(Ref));
      break;
    case odFont: {
      const auto& font = *static_cast<const TFont*>(Ref);
      ini.WriteString(Section, Ident + "_Name", font.GetName());
      ini.WriteInteger(Section, Ident + "_Size", font.GetSize());
      ini.WriteInteger(Section, Ident + "_Color", font.GetColor());
      // Bold and italic are the two style bits with a key; underline and strike-out are not
      // stored.
      ini.WriteBool(Section, Ident + "_Bold", font.HasStyle(fsBold));
      ini.WriteBool(Section, Ident + "_Italic", font.HasStyle(fsItalic));
      break;
    }
    case odRect: {
      const auto& r = *static_cast<const gr32::TRect*>(Ref);
      ini.WriteInteger(Section, Ident + "_Left", r.Left);
      ini.WriteInteger(Section, Ident + "_Top", r.Top);
      ini.WriteInteger(Section, Ident + "_Right", r.Right);
      ini.WriteInteger(Section, Ident + "_Bottom", r.Bottom);
      break;
    }
    // No Add overload registers a kind that ends here; it takes a DataType changed from outside,
    // for instance through GetItems.
    default:
      unknownType();
  }
}

TOptionsManager::~TOptionsManager() {
  if (!FSaveOnExit) return;
  // An exception leaving a destructor would end the program, so a failed save is only reported.
  try {
    Save();
  } catch (const std::exception& e) {
    std::cerr << "Vistrel: the settings were not saved: " << e.what() << std::endl;
  }
}

int32_t TOptionsManager::addItem(void* ref, std::string section, std::string ident, TOptionsDataType kind) {
  if (section.empty()) section = "Options";
  // The count is taken before the item is added: the first item without a key becomes
  // "Option0000", the thirteenth "Option0012". Such keys depend on the order of registration, so
  // moving an Add call makes a variable read another one's value.
  if (ident.empty()) ident = rtl::Format("Option%.4d", Count());
  if (!ref) throw EOptionsError("Reference is not assigned");
  auto item = std::make_unique<TOptionsItem>();
  item->Ref = ref;
  item->Section = std::move(section);
  item->Ident = std::move(ident);
  item->DataType = kind;
  FItems.push_back(std::move(item));
  return Count() - 1;
}

int32_t TOptionsManager::Add(bool* ref, const std::string& section, const std::string& ident) {
  return addItem(ref, section, ident, odBoolean);
}
int32_t TOptionsManager::Add(uint8_t* ref, const std::string& section, const std::string& ident) {
  return addItem(ref, section, ident, odByte);
}
int32_t TOptionsManager::Add(uint16_t* ref, const std::string& section, const std::string& ident) {
  return addItem(ref, section, ident, odWord);
}
int32_t TOptionsManager::Add(int32_t* ref, const std::string& section, const std::string& ident) {
  return addItem(ref, section, ident, odInteger);
}
int32_t TOptionsManager::Add(float* ref, const std::string& section, const std::string& ident) {
  return addItem(ref, section, ident, odSingle);
}
int32_t TOptionsManager::Add(double* ref, const std::string& section, const std::string& ident) {
  return addItem(ref, section, ident, odDouble);
}
int32_t TOptionsManager::Add(gr32::TRect* ref, const std::string& section, const std::string& ident) {
  return addItem(ref, section, ident, odRect);
}
int32_t TOptionsManager::Add(std::string* ref, const std::string& section, const std::string& ident) {
  return addItem(ref, section, ident, odString);
}
int32_t TOptionsManager::Add(std::u16string* ref, const std::u16string& section,
                             const std::u16string& ident) {
  // Items hold section and key as UTF-8, whatever the type of the variable.
  return addItem(ref, rtl::Utf16ToUtf8(section), rtl::Utf16ToUtf8(ident), odWideString);
}

int32_t TOptionsManager::Add(TPersistent* ref, const std::string& section, const std::string& ident) {
  // typeid looks at the object's real type, so a class derived from TFont is refused too. A null
  // pointer skips this test and gets its own error from addItem.
  if (ref && typeid(*ref) != typeid(TFont)) unknownType();
  // The cast to TFont comes before the pointer loses its type, because reading and writing cast it
  // straight back to TFont.
  return addItem(ref ? static_cast<TFont*>(ref) : nullptr, section, ident, odFont);
}

void TOptionsManager::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  // Later items move down by one, so indexes that Add returned for them no longer fit.
  FItems.erase(FItems.begin() + index);
}

TOptionsItem* TOptionsManager::GetItems(int32_t index) {
  if (index < 0 || index >= Count()) return nullptr;
  // Items are allocated one by one, so this pointer stays valid while others are added or removed,
  // until its own item goes.
  return FItems[static_cast<size_t>(index)].get();
}

void TOptionsManager::LoadFromIni(const std::string& iniFile) {
  // Set before reading, so Save has its target even when the file does not exist yet.
  FMethod = lmIniFile;
  FFileName = iniFile;
  const ini::TMemIniFile ini(iniFile);
  FLoadNote = ini.LoadNote();
  if (!FLoadNote.empty()) std::cerr << "Vistrel: " << FLoadNote << std::endl;
  for (const auto& item : FItems) item->ReadFromIni(ini);
}

void TOptionsManager::SaveToIni(const std::string& iniFile) {
  // Opening the existing file first is what keeps the entries that no item covers.
  ini::TMemIniFile ini(iniFile);
  for (const auto& item : FItems) item->WriteToIni(ini);
  ini.UpdateFile();
}

void TOptionsManager::SaveToXml(const std::string&) {}

void TOptionsManager::Save() {
  if (FFileName.empty()) return;
  if (FMethod == lmIniFile)
    SaveToIni(FFileName);
  else
    SaveToXml(FFileName);
}

void TOptionsManager::RemoveObjectRefs() {
  // Only the registrations go. The fonts are borrowed and stay as they are, but loading and saving
  // no longer reach them.
  std::erase_if(FItems, [](const std::unique_ptr<TOptionsItem>& item) { return item->DataType == odFont; });
}

}  // namespace vistrel::app
