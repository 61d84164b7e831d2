/*
 * Four typed overloads feed one template and differ only in how the old value becomes text.
 * Setting a property to the value it already holds stops at the first test, so it leaves no undo
 * entry and neither invalidates nor reports.
 */
#include "shapes/effects/dtpEffectProperties.h"

#include "platform/rtl/SysUtils.h"
#include "shapes/effects/dtpEffectValues.h"

namespace vistrel {

namespace {

template <typename T, typename ToText>
void setRecorded(TdtpEffect& effect, T& field, const T& value, const char* name,
                 TdtpInvalidateFirst invalidate, TdtpReportChange report, const ToText& toText) {
  // A float NaN never equals itself, so setting NaN over NaN passes this test and is recorded and
  // reported again.
  if (value == field) return;
  // Invalidating and recording must both precede the store: Invalidate then runs while the effect
  // still holds its old value, and toText(field) would otherwise record the new one. Going from 3
  // to 5 records "3".
  if (invalidate == TdtpInvalidateFirst::Yes) effect.Invalidate();
  effect.RecordPropertyChange(name, toText(field));
  field = value;
  if (report == TdtpReportChange::Yes) effect.Changed();
}

}  // namespace

void SetRecordedProperty(TdtpEffect& effect, int32_t& field, int32_t value, const char* name,
                         TdtpInvalidateFirst invalidate, TdtpReportChange report) {
  setRecorded(effect, field, value, name, invalidate, report, [](int32_t v) { return rtl::IntToStr(v); });
}

void SetRecordedProperty(TdtpEffect& effect, float& field, float value, const char* name,
                         TdtpInvalidateFirst invalidate, TdtpReportChange report) {
  setRecorded(effect, field, value, name, invalidate, report, EffectFloatText);
}

void SetRecordedProperty(TdtpEffect& effect, bool& field, bool value, const char* name,
                         TdtpInvalidateFirst invalidate, TdtpReportChange report) {
  setRecorded(effect, field, value, name, invalidate, report, BoolToText);
}

void SetRecordedProperty(TdtpEffect& effect, std::string& field, const std::string& value, const char* name,
                         TdtpInvalidateFirst invalidate, TdtpReportChange report) {
  setRecorded(effect, field, value, name, invalidate, report, [](const std::string& v) { return v; });
}

}  // namespace vistrel
