// The document control's viewer state machine: mouse and keyboard input, selection by click and
// rubber band, dragging, insertion of new shapes, in-place edit hand-over and shape hints.
#include "docengine/dtpDocument.h"

namespace vistrel {

// Filled in with the mouse and keyboard work.
void TdtpDocument::SetState(TdtpViewerStateType value) { FState = value; }

}  // namespace vistrel
