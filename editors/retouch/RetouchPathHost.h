// The retouch path's windows: the workshop run modally, the save dialog over the proposed PNG, the
// message box and the main window's picture progress bar (through a hook the application sets).
#pragma once

#include <functional>
#include <string>

#include "editors/retouch/RetouchPath.h"

class QWidget;

namespace vistrel::editors {

class TRDworkshop1;

// The main window's spgbimage1; nothing until the application sets it.
void SetRetouchProgress(std::function<void(int32_t position)> progress);
// Tests drive the modal workshop and answer the save dialog here; the driver runs once the
// workshop's modal loop has started.
void SetRetouchWorkshopDriver(std::function<void(TRDworkshop1& workshop)> driver);
void SetRetouchSaveAnswer(std::function<std::string(const std::string& proposal)> answer);

class TQtRetouchPathHost : public IRetouchPathHost {
 public:
  explicit TQtRetouchPathHost(QWidget* parent) : FParent(parent) {}

  bool RunWorkshop(const gr32::TBitmap32& picture, TRetouchTool tool, gr32::TBitmap32& result) override;
  std::string AskSaveFileName(const std::string& proposal) override;
  void ShowError(const std::string& message) override;
  void Progress(int32_t position) override;
  void SetBusy(bool busy) override;

 private:
  QWidget* FParent;
};

}  // namespace vistrel::editors
