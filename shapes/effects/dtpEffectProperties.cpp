#include "shapes/effects/dtpEffectProperties.h"

#include "platform/rtl/SysUtils.h"

namespace vistrel {

namespace {

template <typename T, typename ToText>
void setRecorded(TdtpEffect& effect, T& field, const T& value, const char* name,
                 TdtpInvalidateFirst invalidate, const ToText& toText) {
  if (value == field) return;
  if (invalidate == TdtpInvalidateFirst::Yes) effect.Invalidate();
  effect.RecordPropertyChange(name, toText(field));
  field = value;
  effect.Changed();
}

}  // namespace

std::string SingleToText(float value) { return rtl::Format("%.9g", double(value)); }

void SetRecordedProperty(TdtpEffect& effect, int32_t& field, int32_t value, const char* name,
                         TdtpInvalidateFirst invalidate) {
  setRecorded(effect, field, value, name, invalidate, [](int32_t v) { return rtl::IntToStr(v); });
}

void SetRecordedProperty(TdtpEffect& effect, float& field, float value, const char* name,
                         TdtpInvalidateFirst invalidate) {
  setRecorded(effect, field, value, name, invalidate, SingleToText);
}

void SetRecordedProperty(TdtpEffect& effect, bool& field, bool value, const char* name,
                         TdtpInvalidateFirst invalidate) {
  setRecorded(effect, field, value, name, invalidate, BoolToText);
}

void SetRecordedProperty(TdtpEffect& effect, std::string& field, const std::string& value, const char* name,
                         TdtpInvalidateFirst invalidate) {
  setRecorded(effect, field, value, name, invalidate, [](const std::string& v) { return v; });
}

}  // namespace vistrel
