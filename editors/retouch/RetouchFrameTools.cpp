/*
 * Connects the picture frame's tool buttons to the retouch path. The installed maker builds a
 * group for a frame, and a click there runs RetouchPicture on the frame's first shape with a host
 * built on that frame.
 */
#include "editors/retouch/RetouchFrameTools.h"

#include "editors/pictures/PictureFrame.h"
#include "editors/retouch/RetouchPathHost.h"
#include "editors/retouch/RetouchToolGroup.h"
#include "platform/rtl/Exceptions.h"
#include "shapes/pictures/dtpBitmapShape.h"

namespace vistrel::editors {

void InstallRetouchTools() {
  SetRetouchGroupMaker([](TfrBitmapShape& frame) -> QWidget* {
    // The callback keeps the frame by reference, so the group must not outlive it.
    return new TRetouchToolGroup([&frame](TRetouchTool tool) { RetouchFromFrame(frame, tool); });
  });
}

TRetouchResult RetouchFromFrame(TfrBitmapShape& frame, TRetouchTool tool) {
  if (frame.Binding().IsUpdating()) return TRetouchResult::NoPicture;
  auto* shape = dynamic_cast<TdtpBitmapShape*>(frame.GetShapes(0));
  if (!shape) return TRetouchResult::NoPicture;
  TQtRetouchPathHost host(&frame);
  try {
    return RetouchPicture(*shape, frame.Binding(), tool, host);
  } catch (const EVistrelError& e) {
    frame.Host().ReportFrameError(e.what());
    return TRetouchResult::NoPicture;
  }
}

}  // namespace vistrel::editors
