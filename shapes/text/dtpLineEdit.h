// TdtpLineEdit: the window-less text editor behind in-place text editing. It holds a text, a
// caret and a selection and turns key strokes and the clipboard keys into changes of them; the
// owner listens to OnChanged and may move the caret between lines through OnCaretPosition.
// Positions count UTF-16 code units: 0 is before the first, the text length after the last.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/vcl/Controls.h"

namespace vistrel {

enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TdtpLineEdit;

// Answers the caret position a navigation key (End, Home, Left, Up, Right, Down) leads to.
using TdtpCaretEvent = std::function<int32_t(TdtpLineEdit* sender, int32_t caretPos, vcl::TKey keyCode)>;
using TdtpLineEditNotifyEvent = std::function<void(TdtpLineEdit* sender)>;

class TdtpLineEdit {
 public:
  TdtpLineEdit();
  virtual ~TdtpLineEdit() = default;
  TdtpLineEdit(const TdtpLineEdit&) = delete;
  TdtpLineEdit& operator=(const TdtpLineEdit&) = delete;

  virtual void ProcessKeyDown(vcl::TKey& key, vcl::TShiftState shift);
  virtual void ProcessKeyPress(char16_t& key);
  virtual void ProcessKeyUp(vcl::TKey& key, vcl::TShiftState shift);

  // Caret at the end, everything selected; OnChanged.
  void SelectAll();
  // Clears a selection (OnChanged only when there was one).
  void UnSelectAll();
  // The caret goes to target as with an arrow key: with extend, as with Shift held, the end of the
  // selection the caret stands at follows it; without, the selection is cleared. OnChanged.
  void MoveCaret(int32_t target, bool extend);

  const std::u16string& GetText() const { return FText; }
  // A different text puts the caret after it and clears the selection; OnChanged fires always.
  void SetText(const std::u16string& value);
  int32_t GetCaretIndex() const { return FCaretIndex; }
  // Stored as given (not clamped); OnChanged when different.
  void SetCaretIndex(int32_t value);
  TEditCharCase GetCharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase value) { FCharCase = value; }
  // 0 or less: unlimited. A smaller limit cuts the text at once.
  int32_t GetMaxTextLength() const { return FMaxTextLength; }
  void SetMaxTextLength(int32_t value);
  int32_t GetSelStart() const { return FSelStart; }
  void SetSelStart(int32_t value) { FSelStart = value; }
  int32_t GetSelLength() const { return FSelLength; }
  void SetSelLength(int32_t value) { FSelLength = value; }
  std::u16string GetSelText() const;

  TdtpCaretEvent OnCaretPosition;
  TdtpLineEditNotifyEvent OnChanged;

 protected:
  // Cuts the text to the maximum length and brings caret and selection inside the text.
  void Validate();
  int32_t NewCaretPosition(int32_t caretPos, vcl::TKey keyCode);
  // Types s (in the editor's case) at the caret or over the selection.
  void InsertText(std::u16string s);
  void DeleteSelection();
  void Changed();

 private:
  int32_t length() const { return static_cast<int32_t>(FText.size()); }
  void moveCaret(int32_t target, bool extend);

  int32_t FCaretIndex = 0;
  TEditCharCase FCharCase = TEditCharCase::ecNormal;
  int32_t FMaxTextLength = 0;
  int32_t FSelLength = 0;
  int32_t FSelStart = 0;
  std::u16string FText;
};

}  // namespace vistrel
