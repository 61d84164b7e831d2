// The settings manager: a list of references to the program's setting variables, each with an
// INI section, a key and a kind, copied from and to an INI file in one call. The manager never
// owns the variables; the value a variable holds when it is read is its default.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/AppFont.h"
#include "platform/gr32/GR32Types.h"
#include "platform/rtl/Exceptions.h"

namespace vistrel::ini {
class TMemIniFile;
}

namespace vistrel::app {

class EOptionsError : public EVistrelError {
 public:
  explicit EOptionsError(const std::string& message) : EVistrelError(message) {}
};

// The kinds of referenced variables. odDateTime, odPoint and odStrings have no form: reading or
// writing one raises "Unknown option type".
enum TOptionsDataType : int32_t {
  odBoolean,  // bool
  odByte,     // uint8_t
  odWord,     // uint16_t
  odInteger,  // int32_t, colours too
  odString,   // std::string (UTF-8)
  odSingle,   // float
  odDouble,   // double
  odDateTime,
  odPoint,
  odFont,  // TFont
  odRect,  // gr32::TRect
  odStrings,
  odWideString,  // std::u16string
};

enum TOptionsLoadMethod : int32_t { lmIniFile, lmXmlFile };

// One registration.
struct TOptionsItem {
  void* Ref = nullptr;  // borrowed: the variable, or the font object
  std::string Section;
  std::string Ident;
  TOptionsDataType DataType = odInteger;

  // A missing or unreadable key leaves the variable as it is. Fonts use the keys Ident + "_Name",
  // "_Size", "_Color", "_Bold", "_Italic"; rects Ident + "_Left", "_Top", "_Right", "_Bottom".
  void ReadFromIni(const ini::TMemIniFile& ini) const;
  void WriteToIni(ini::TMemIniFile& ini) const;
};

class TOptionsManager {
 public:
  TOptionsManager() = default;
  // Saves first when SaveOnExit is set; a failure then is noted on standard error.
  ~TOptionsManager();
  TOptionsManager(const TOptionsManager&) = delete;
  TOptionsManager& operator=(const TOptionsManager&) = delete;

  // Each returns the new item's index. An empty section is "Options"; an empty key is
  // "Option%.4d" of the item count. A nil reference raises EOptionsError "Reference is not
  // assigned" and adds nothing.
  int32_t Add(bool* ref, const std::string& section, const std::string& ident);
  int32_t Add(uint8_t* ref, const std::string& section, const std::string& ident);
  int32_t Add(uint16_t* ref, const std::string& section, const std::string& ident);
  int32_t Add(int32_t* ref, const std::string& section, const std::string& ident);
  int32_t Add(float* ref, const std::string& section, const std::string& ident);
  int32_t Add(double* ref, const std::string& section, const std::string& ident);
  int32_t Add(gr32::TRect* ref, const std::string& section, const std::string& ident);
  int32_t Add(std::string* ref, const std::string& section, const std::string& ident);
  int32_t Add(std::u16string* ref, const std::u16string& section, const std::u16string& ident);
  // A font when the object is exactly a TFont; anything else raises "Unknown option type".
  int32_t Add(TPersistent* ref, const std::string& section, const std::string& ident);

  // Removes the item; an index out of range does nothing.
  void Delete(int32_t index);
  // The item, or nil for an index out of range.
  TOptionsItem* GetItems(int32_t index);
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }

  // Every item reads itself from the file, in registration order. A missing file changes
  // nothing; a damaged one changes nothing either and LoadNote says so.
  void LoadFromIni(const std::string& iniFile);
  // Every item writes itself into the file's sections and keys (foreign ones stay), then the file
  // is written through a temporary file. An item of a kind without a form stops it before the
  // file is written.
  void SaveToIni(const std::string& iniFile);
  void SaveToXml(const std::string& xmlFile);
  // Saves to the file last loaded; nothing before a load.
  void Save();
  // Deletes every font item, keeping the others in order.
  void RemoveObjectRefs();

  bool GetSaveOnExit() const { return FSaveOnExit; }
  void SetSaveOnExit(bool value) { FSaveOnExit = value; }
  TOptionsLoadMethod GetMethod() const { return FMethod; }
  const std::string& GetFileName() const { return FFileName; }
  // Why the last LoadFromIni used the defaults, or empty.
  const std::string& LoadNote() const { return FLoadNote; }

 private:
  int32_t addItem(void* ref, std::string section, std::string ident, TOptionsDataType kind);

  std::vector<std::unique_ptr<TOptionsItem>> FItems;
  bool FSaveOnExit = false;
  TOptionsLoadMethod FMethod = lmIniFile;
  std::string FFileName;
  std::string FLoadNote;
};

}  // namespace vistrel::app
