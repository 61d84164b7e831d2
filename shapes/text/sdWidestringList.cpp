/*
 * Holds UTF-16 lines and brackets changes to them with a counted update. Add, SetStrings, SetText
 * and Assign open it through a guard, so the Adds nested in a bulk change raise one OnChanging and
 * one OnChange. Clear opens none, so the bulk methods call it after their guard.
 */
#include "shapes/text/sdWidestringList.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SafeAssert.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel {

void TsdWidestringList::BeginUpdate() {
  // Runs before the count rises: if the handler throws, the guard's destructor won't run, and the
  // count is still 0.
  if (FUpdateCount == 0 && OnChanging) OnChanging(this);
  ++FUpdateCount;
}

void TsdWidestringList::EndUpdate() {
  VISTREL_SAFE_ASSERT_RECOVER(FUpdateCount > 0) { return; }
  --FUpdateCount;
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

int32_t TsdWidestringList::Add(const std::u16string& s) {
  TsdWidestringListUpdateGuard update(*this);
  auto line = std::make_unique<TsdWidestringObj>();
  line->SetValue(s);
  FStrings.push_back(std::move(line));
  return GetCount() - 1;
}

void TsdWidestringList::AddStrings(const TsdWidestringList& strings) {
  // Counted first: a list added to itself adds its lines once.
  const int32_t n = strings.GetCount();
  // Called alone, each Add raises its own pair of events.
  for (int32_t i = 0; i < n; ++i) Add(strings.GetStrings(i));
}

void TsdWidestringList::Clear() { FStrings.clear(); }

void TsdWidestringList::Assign(const TsdWidestringList& source) {
  // Otherwise Clear would empty the source before it is copied.
  if (&source == this) return;
  TsdWidestringListUpdateGuard update(*this);
  Clear();
  AddStrings(source);
}

void TsdWidestringList::Assign(const std::vector<std::string>& source) {
  TsdWidestringListUpdateGuard update(*this);
  Clear();
  for (const std::string& s : source) Add(rtl::Utf8ToUtf16(s));
}

void TsdWidestringList::checkIndex(int32_t index) const {
  if (index < 0 || index >= GetCount()) throw rtl::EListError("List index out of bounds");
}

const std::u16string& TsdWidestringList::GetStrings(int32_t index) const {
  checkIndex(index);
  return FStrings[static_cast<size_t>(index)]->GetValue();
}

void TsdWidestringList::SetStrings(int32_t index, const std::u16string& value) {
  checkIndex(index);
  TsdWidestringObj& line = *FStrings[static_cast<size_t>(index)];
  // An equal value raises no events.
  if (line.GetValue() == value) return;
  TsdWidestringListUpdateGuard update(*this);
  line.SetValue(value);
}

std::u16string TsdWidestringList::GetText() const {
  std::u16string text;
  for (size_t i = 0; i < FStrings.size(); ++i) {
    // No lines and one empty line both give "".
    if (i > 0) text += u"\r\n";
    text += FStrings[i]->GetValue();
  }
  return text;
}

void TsdWidestringList::SetText(const std::u16string& value) {
  TsdWidestringListUpdateGuard update(*this);
  Clear();
  size_t start = 0;
  while (start < value.size()) {
    size_t end = value.find_first_of(u"\r\n", start);
    if (end == std::u16string::npos) end = value.size();
    Add(value.substr(start, end - start));
    // Steps onto the LF so that CR LF counts as one break: in "a\r\nb" end goes from 1 to 2 and
    // start becomes 3. "a\n\nb" keeps its empty middle line.
    if (end < value.size() && value[end] == u'\r' && end + 1 < value.size() && value[end + 1] == u'\n') ++end;
    start = end + 1;
  }
}

}  // namespace vistrel
