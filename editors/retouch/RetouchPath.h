// The picture frame's retouch path without a window: the shape's picture goes into the workshop
// and, on OK, back into the shape; a picture linked from a file is saved as a PNG first
// ("rtk_" + its name, or over a file already named "rtk..."). The picture frame's tool group calls
// RetouchPicture; the workshop, the save dialog, the message box and the progress bar come from
// its host.
#pragma once

#include <cstdint>
#include <string>

#include "editors/retouch/RetouchWorkshopRules.h"
#include "platform/gr32/GR32.h"

namespace vistrel {
class TdtpBitmapShape;
}

namespace vistrel::editors {

class TFrameBinding;

class IRetouchPathHost {
 public:
  virtual ~IRetouchPathHost() = default;
  // Runs the workshop modally over picture (its layer 1, straight alpha; layer 0 is a blank of the
  // same size) with tool pressed (the retouch tool with its first sub-tool, "Blur"). True on OK,
  // with the workshop's layer 1 in result.
  virtual bool RunWorkshop(const gr32::TBitmap32& picture, TRetouchTool tool, gr32::TBitmap32& result) = 0;
  // The save dialog over the proposed full name (PNG filter, prompt before overwriting): the
  // chosen full name, or empty when cancelled.
  virtual std::string AskSaveFileName(const std::string& proposal) = 0;
  // A failure to tell the user of (the message names the file).
  virtual void ShowError(const std::string& message) = 0;
  // The main window's picture progress bar (spgbimage1): 0 .. 5.
  virtual void Progress(int32_t position) = 0;
  // The hourglass while a file is written.
  virtual void SetBusy(bool busy) = 0;
};

enum class TRetouchResult {
  NoPicture,      // nothing decoded to retouch
  Cancelled,      // the workshop was left without OK
  SaveCancelled,  // the save dialog was cancelled: nothing applied
  SaveFailed,     // the file could not be written: the error was shown, nothing applied
  Applied,
};

// The proposal for a linked file: its folder, "rtk_", its name with the extension ".png".
std::string RetouchProposal(const std::string& linkedFile);
// A linked file whose name (without its folder) begins with "rtk" is saved over.
bool IsRetouchedFileName(const std::string& fileName);

// Writes picture (straight alpha) in the format fileName's extension names (PNG keeps the alpha)
// through a temporary file renamed over the target. EVistrelError on failure, the target then
// left as it was.
void SaveRetouchedPicture(const gr32::TBitmap32& picture, const std::string& fileName);

// The frame's retouch: undo recording of the document off and one change open (binding's), both
// closed by guards whatever fails; the workshop run over a copy of the shape's picture; on OK the
// picture saved (linked files) and taken back into the shape, a crop picture's crop rectangle kept
// (an unlinked one set to (10, 10, 100, 100) while its pixels are replaced); progress 0, 1, 2, 4,
// 5, then 0. Anything but OK, a cancelled save dialog and a failed save leave the shape as it was.
TRetouchResult RetouchPicture(TdtpBitmapShape& shape, TFrameBinding& binding, TRetouchTool tool,
                              IRetouchPathHost& host);

}  // namespace vistrel::editors
