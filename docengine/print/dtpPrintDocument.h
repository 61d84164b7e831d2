// What a page's print needs of the document control beyond the page's own view of it: the
// progress it reports while it prints. The control implements it; the page printer sees nothing
// else of the control, so printing stays below it.
#pragma once

#include <cstdint>

#include "docengine/model/dtpShapeDocument.h"

namespace vistrel {

enum class TdtpProgressType {
  ptLoad,
  ptSave,
  ptPrint,
  ptPrintFile,
  ptCreate,
  ptCreate2,
  ptLoadFile,
  ptSaveFile,
  ptWizard
};
using enum TdtpProgressType;

class IdtpPrintDocument : public IdtpPageDocument {
 public:
  virtual void DoProgress(TdtpProgressType type, int32_t count, int32_t total, float percent) = 0;
  // The total of the last progress report.
  virtual int32_t GetProgressTotal() const = 0;

 protected:
  ~IdtpPrintDocument() = default;
};

}  // namespace vistrel
