/*
 * Writes one-line event reports to standard output when an environment variable is set, flushing
 * each so that a reader gets it at once.
 */
#include "app/window/TestEvents.h"

#include <cstdio>
#include <cstdlib>

#include "docengine/document/dtpDocument.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/pictures/dtpCropBitmap.h"

namespace vistrel::app {

void ReportTestEvent(const std::string& event) {
  // Looked up once, on the first call; setting the variable later has no effect, and an empty
  // value still enables the output.
  static const bool enabled = std::getenv("VISTREL_TEST_EVENTS") != nullptr;
  if (!enabled) return;
  std::fprintf(stdout, "%s\n", event.c_str());
  std::fflush(stdout);
}

void ReportInserted(const char* how, TdtpDocument& doc) {
  const int32_t n = doc.GetShapeCount();
  // The last shape in index order counts as the top one; an empty page reports nothing.
  TdtpShape* top = n > 0 ? doc.GetShapes(n - 1) : nullptr;
  if (!top) return;
  std::string picture;
  if (auto* crop = dynamic_cast<TdtpCropBitmap*>(top)) {
    const gr32::TRect r = crop->GetCropRect();
    picture = rtl::Format(" %dx%d", r.Width(), r.Height());
  }
  ReportTestEvent(rtl::Format("%s %s %.1f %.1f", how, top->ClassName().c_str(), double(top->GetDocLeft()),
                              double(top->GetDocTop())) + picture);
}

}  // namespace vistrel::app
