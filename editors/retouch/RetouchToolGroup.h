// The picture frame's retouch tool group (sGroupBox8): the groups "Eye", "Stamp", "Erase",
// "Retouch" and "Restore", each with its tool button (tbtn_1 .. tbtn_5), which open the workshop
// with that tool.
#pragma once

#include <QGroupBox>

#include <functional>

#include "editors/retouch/RetouchWorkshopRules.h"

namespace vistrel::editors {

class TRetouchToolGroup : public QGroupBox {
 public:
  explicit TRetouchToolGroup(std::function<void(TRetouchTool tool)> pressed, QWidget* parent = nullptr);
  void Retranslate();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  std::function<void(TRetouchTool)> FPressed;
};

}  // namespace vistrel::editors
