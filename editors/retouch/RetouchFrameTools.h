// The picture frame's retouch tool group, filled in: each tool button runs the retouch path
// (RetouchPicture) on the frame's focused picture with the program's windows.
#pragma once

#include "editors/retouch/RetouchPath.h"

namespace vistrel::editors {

class TfrBitmapShape;

// Gives every picture frame made from now on its retouch tool group.
void InstallRetouchTools();

// tbtn_1Click: nothing while the frame refreshes or without a picture shape; a failure the path
// did not handle itself goes to the frame's host.
TRetouchResult RetouchFromFrame(TfrBitmapShape& frame, TRetouchTool tool);

}  // namespace vistrel::editors
