// The program's own message box and input box, built in code, with their captions and button
// texts for 31 languages (the row is the value of the localised constant "warning").
#pragma once

#include <QDialog>
#include <QFileDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

class QLabel;
class QPushButton;

namespace vistrel::app {

enum TMsgDlgType : int32_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : int32_t {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose,
};
// A set of buttons: bit n stands for member n.
using TMsgDlgButtons = uint16_t;
constexpr TMsgDlgButtons MsgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
  TMsgDlgButtons set = 0;
  for (TMsgDlgBtn b : buttons) set = static_cast<TMsgDlgButtons>(set | (1u << b));
  return set;
}
inline constexpr TMsgDlgButtons mbYesNo = MsgButtons({mbYes, mbNo});
inline constexpr TMsgDlgButtons mbYesNoCancel = MsgButtons({mbYes, mbNo, mbCancel});
inline constexpr TMsgDlgButtons mbOKOnly = MsgButtons({mbOK});
inline constexpr TMsgDlgButtons mbYesOnly = MsgButtons({mbYes});

// Modal results.
inline constexpr int32_t mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                         mrYes = 6, mrNo = 7, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14;

inline constexpr int32_t kLangDialogRows = 31;

// One row of the language table: captions of the five dialog types, then of the twelve buttons.
struct TLangDialogTexts {
  std::array<const char*, 5> Captions;
  std::array<const char*, 12> Buttons;
};
// The row of index; an index outside 0..30 gives row 0 (English).
const TLangDialogTexts& LangDialogTexts(int32_t index);

// What the Help buttons call, with the form's help context; nothing unless set.
void SetApplicationHelp(std::function<void(int32_t helpContext)> help);

// The average character size of a font: the width of "A".."Z" "a".."z" divided by 52, and the
// line height. Dialog units are a quarter of the width and an eighth of the height.
QSize GetAveCharSize(const QFont& font);

// The message box. Escape presses its Cancel button (none: nothing happens); the close box ends it
// with mrCancel.
class TMessageForm : public QDialog {
 public:
  // An empty form in the system's message font (CreateNew).
  TMessageForm();

  int32_t GetHelpContext() const { return FHelpContext; }
  void SetHelpContext(int32_t value) { FHelpContext = value; }
  QPushButton* GetDefaultButton() const { return FDefaultButton; }
  QPushButton* GetCancelButton() const { return FCancelButton; }
  void SetDefaultButton(QPushButton* button) { FDefaultButton = button; }
  void SetCancelButton(QPushButton* button) { FCancelButton = button; }

  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int32_t FHelpContext = 0;
  QPushButton* FDefaultButton = nullptr;
  QPushButton* FCancelButton = nullptr;
};

// Builds the box, not shown: children "Image" (with an icon), "Message" and one button per member
// named "Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll",
// "Help" (Close has no name). The caller owns it.
std::unique_ptr<TMessageForm> LangCreateMessageDialog(const std::string& msg, TMsgDlgType dlgType,
                                                      TMsgDlgButtons buttons, int32_t langIndex);
// Shows the box modally at (x, y) when they are not negative (else centred) and returns the
// modal result of the pressed button.
int32_t LangMessageDlgPos(const std::string& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                          int32_t helpCtx, int32_t x, int32_t y, int32_t langIndex);
int32_t LangMessageDlg(const std::string& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int32_t helpCtx,
                       int32_t langIndex);
// The language index of the message boxes for the current language ("warning"); English (0) while
// no language is known.
int32_t MessageLanguage();
// Makes this box the one the frames, printing and the pickers show (qt::ProgramMessage).
void InstallProgramMessageBox();
// Asks for one line of at most 255 characters. True with value replaced when OK was pressed;
// false with value untouched otherwise.
bool LangInputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                    int32_t langIndex);

// Qt's own file dialog with its labels and buttons in the current language (its list's column
// headers stay Qt's).
void LangFileDialogTexts(QFileDialog& dialog);

}  // namespace vistrel::app
