// File > Print preview: the print preview window over the main window's design, with what it
// needs of the application (the suspended main window, the design browser, the design reader).
#pragma once

#include <functional>

class QWidget;

namespace vistrel {
class TdtpDocument;
namespace printing {
class Tdatamod;
struct TPrintPreviewHost;
}
}  // namespace vistrel

namespace vistrel::app {

class TAppState;

// Shows the preview modally; afterwards `closed` runs (the main window redraws its sheet
// picture, as the paper table was narrowed meanwhile).
void ShowPrintPreview(QWidget* parent, TAppState& state, printing::Tdatamod& paper, TdtpDocument& doc,
                      const std::function<void()>& closed,
                      const std::function<void(printing::TPrintPreviewHost&)>& addExports = {});

}  // namespace vistrel::app
