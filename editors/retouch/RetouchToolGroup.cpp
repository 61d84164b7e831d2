/*
 * Builds the tool buttons from one table and passes a click on as the tool of its row. The table's
 * names serve twice: as object names, by which Retranslate finds the widgets again, and as parts
 * of the language keys for their texts. Retranslate runs at the end of the constructor and again
 * when Qt reports a language change.
 */
#include "editors/retouch/RetouchToolGroup.h"

#include <QEvent>
#include <QGridLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::editors {
namespace {

struct TGroupEntry {
  const char* Group;
  const char* Button;
  TRetouchTool Tool;
};
// The order sets the place in the grid, two to a row: the fifth entry has index 4 and lands in row
// 2, column 0, counted from 0.
constexpr TGroupEntry kEntries[] = {{"sGroupEye", "tbtn_1", TRetouchTool::Redeye},
                                    {"sGroupStamp", "tbtn_2", TRetouchTool::Clone},
                                    {"sGroupErase", "tbtn_3", TRetouchTool::Erase},
                                    {"sGroupRetouch", "tbtn_4", TRetouchTool::Retouch},
                                    {"sGroupRestore", "tbtn_5", TRetouchTool::Restore}};

using qt::lc;

}  // namespace

TRetouchToolGroup::TRetouchToolGroup(std::function<void(TRetouchTool)> pressed, QWidget* parent)
    : QGroupBox(parent), FPressed(std::move(pressed)) {
  setObjectName("sGroupBox8");
  auto* grid = new QGridLayout(this);
  int i = 0;
  for (const TGroupEntry& entry : kEntries) {
    auto* group = new QGroupBox(this);
    group->setObjectName(entry.Group);
    auto* button = new QToolButton(group);
    button->setObjectName(entry.Button);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    (new QVBoxLayout(group))->addWidget(button);
    grid->addWidget(group, i / 2, i % 2);
    const TRetouchTool tool = entry.Tool;
    // Takes the tool by value, as the loop's variables are gone when a click comes.
    connect(button, &QToolButton::clicked, this, [this, tool] {
      if (FPressed) FPressed(tool);
    });
    ++i;
  }
  Retranslate();
}

// Must run after the constructor's loop, since it looks up the widgets created there.
void TRetouchToolGroup::Retranslate() {
  setTitle(lc("frbitmapshape.sGroupBox8.Caption"));
  for (const TGroupEntry& entry : kEntries) {
    auto* group = findChild<QGroupBox*>(entry.Group);
    group->setTitle(lc(std::string("frbitmapshape.") + entry.Group + ".Caption"));
    auto* button = group->findChild<QToolButton*>(entry.Button);
    // The workshop's own names of its tools.
    const QString name = lc(std::string("redeye.") + entry.Button + ".Hint");
    button->setText(name);
    button->setToolTip(name);
  }
}

void TRetouchToolGroup::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QGroupBox::changeEvent(event);
}

}  // namespace vistrel::editors
