// The one way an effect's recorded property changes: nothing when the value is the same; else,
// when asked, the shape's area is invalidated, the old value is recorded for undo as text
// (integers and colours in decimal, floats by EffectFloatText, booleans "True" or "False"), the
// new one stored, and, unless told not to, the effect's Changed runs.
#pragma once

#include <cstdint>
#include <string>

#include "docengine/model/dtpEffectShape.h"

namespace vistrel {

enum class TdtpInvalidateFirst { No, Yes };
// No: the value only records undo and is stored (a value the painting does not read).
enum class TdtpReportChange { No, Yes };

void SetRecordedProperty(TdtpEffect& effect, int32_t& field, int32_t value, const char* name,
                         TdtpInvalidateFirst invalidate, TdtpReportChange report = TdtpReportChange::Yes);
void SetRecordedProperty(TdtpEffect& effect, float& field, float value, const char* name,
                         TdtpInvalidateFirst invalidate, TdtpReportChange report = TdtpReportChange::Yes);
void SetRecordedProperty(TdtpEffect& effect, bool& field, bool value, const char* name,
                         TdtpInvalidateFirst invalidate, TdtpReportChange report = TdtpReportChange::Yes);
void SetRecordedProperty(TdtpEffect& effect, std::string& field, const std::string& value, const char* name,
                         TdtpInvalidateFirst invalidate, TdtpReportChange report = TdtpReportChange::Yes);

}  // namespace vistrel
