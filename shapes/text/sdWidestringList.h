// TsdWidestringList: a list of UTF-16 lines with nested change notification, the line list a
// memo keeps in step with its text. Text joins the lines with CR LF and splits at CR, LF or
// CR LF.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vistrel {

class TsdWidestringList;

using TsdWidestringListEvent = std::function<void(TsdWidestringList* sender)>;

// One line.
class TsdWidestringObj {
 public:
  const std::u16string& GetValue() const { return FValue; }
  void SetValue(const std::u16string& value) { FValue = value; }

 private:
  std::u16string FValue;
};

class TsdWidestringList {
 public:
  TsdWidestringList() = default;
  virtual ~TsdWidestringList() = default;
  TsdWidestringList(const TsdWidestringList&) = delete;
  TsdWidestringList& operator=(const TsdWidestringList&) = delete;

  // OnChanging fires when the outermost update opens, OnChange when it closes.
  void BeginUpdate();
  void EndUpdate();

  // Appends a line (inside an update of its own) and answers its index.
  virtual int32_t Add(const std::u16string& s);
  virtual void AddStrings(const TsdWidestringList& strings);
  // Removes every line without any event.
  virtual void Clear();
  // The source's lines replace these, inside one update. The UTF-8 form takes a plain string list.
  void Assign(const TsdWidestringList& source);
  void Assign(const std::vector<std::string>& source);

  int32_t GetCount() const { return static_cast<int32_t>(FStrings.size()); }
  // EListError "List index out of bounds" outside 0..Count-1.
  const std::u16string& GetStrings(int32_t index) const;
  void SetStrings(int32_t index, const std::u16string& value);
  // The lines joined by CR LF, none after the last.
  std::u16string GetText() const;
  // Replaces the lines by the pieces of value between its line breaks; a break at the end adds
  // no empty line.
  void SetText(const std::u16string& value);
  int32_t GetUpdateCount() const { return FUpdateCount; }

  TsdWidestringListEvent OnChange;
  TsdWidestringListEvent OnChanging;

 private:
  void checkIndex(int32_t index) const;

  std::vector<std::unique_ptr<TsdWidestringObj>> FStrings;
  int32_t FUpdateCount = 0;
};

// Closes the update it opened, also when an exception passes.
class TsdWidestringListUpdateGuard {
 public:
  explicit TsdWidestringListUpdateGuard(TsdWidestringList& list) : FList(list) { FList.BeginUpdate(); }
  ~TsdWidestringListUpdateGuard() { FList.EndUpdate(); }
  TsdWidestringListUpdateGuard(const TsdWidestringListUpdateGuard&) = delete;
  TsdWidestringListUpdateGuard& operator=(const TsdWidestringListUpdateGuard&) = delete;

 private:
  TsdWidestringList& FList;
};

}  // namespace vistrel
