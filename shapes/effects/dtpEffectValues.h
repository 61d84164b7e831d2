// Small conversions the effects share: the setter rule and the text forms of recorded property
// values (values read held to a range are in docengine/storage/dtpHeldValues.h).
#pragma once

#include <string>

namespace vistrel {

// The setter rule of effects and masks: a different value is stored and owner.Changed() runs.
template <class Owner, class T>
void StoreChanged(Owner& owner, T& field, const T& value) {
  if (field == value) return;
  field = value;
  owner.Changed();
}

// A float as effects record it for undo: the shortest text that reads back as the same float
// (std::to_chars, so 0.3f gives "0.3").
std::string EffectFloatText(float value);
// A float from text, in the shortest form or a longer one ("0.300000012" reads as 0.3f);
// EConvertError "'%s' is not a valid floating point value" when it is none.
float EffectStrToFloat(const std::string& text);

}  // namespace vistrel
