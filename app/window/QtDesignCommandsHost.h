// The design commands' host on Qt: the program's own message boxes and Qt's file dialogs.
#pragma once

#include <functional>

#include "app/files/DesignCommands.h"

class QWidget;

namespace vistrel::app {

// Qt's filter text of a filter in the "Name (*.ext)|*.ext|" form: "Name (*.ext)".
std::string QtFileFilter(const std::string& filter);

class TQtDesignCommandsHost : public IDesignCommandsHost {
 public:
  // parent: the window the dialogs belong to (borrowed; may be nil).
  explicit TQtDesignCommandsHost(QWidget* parent);

  int32_t AskYesNoCancel(const std::string& text, int32_t langIndex) override;
  bool PickFileToSave(const TSaveDialogRequest& request, std::string& fileName) override;
  bool PickFileToOpen(const TOpenDialogRequest& request, std::string& fileName) override;
  void ShowError(const std::string& message) override;
  void ShowProjectSettings() override;
  void PaperSelectionChanged() override;
  void NewDesignMade() override;

  // The main window's steps; nothing unless set.
  std::function<void()> OnShowProjectSettings;
  std::function<void()> OnPaperSelectionChanged;
  std::function<void()> OnNewDesignMade;

 private:
  QWidget* FParent;
};

}  // namespace vistrel::app
