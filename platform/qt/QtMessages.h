// The program's message box for the layers below the application (frames, printing, pickers): the
// application installs its own box, whose captions, buttons and answers are in the user's
// language; until it has, Qt's box stands in.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace vistrel::qt {

enum class TMessageKind { mkWarning, mkError, mkInformation, mkConfirmation };
enum class TMessageButtons { mbOK, mbYes, mbYesNo };

// Shows text and answers true for Yes or OK.
using TMessageBox =
    std::function<bool(QWidget* parent, TMessageKind kind, TMessageButtons buttons, const std::string& text)>;

void SetProgramMessageBox(TMessageBox box);
bool ProgramMessage(QWidget* parent, TMessageKind kind, TMessageButtons buttons, const std::string& text);
inline void ProgramWarning(QWidget* parent, const std::string& text) {
  ProgramMessage(parent, TMessageKind::mkWarning, TMessageButtons::mbOK, text);
}
inline void ProgramInformation(QWidget* parent, const std::string& text) {
  ProgramMessage(parent, TMessageKind::mkInformation, TMessageButtons::mbOK, text);
}
inline bool ProgramQuestion(QWidget* parent, const std::string& text) {
  return ProgramMessage(parent, TMessageKind::mkConfirmation, TMessageButtons::mbYesNo, text);
}

}  // namespace vistrel::qt
