/*
 * Edits a text with caret and selection in response to key strokes. ProcessKeyDown handles
 * deleting, Enter and navigation, ProcessKeyPress typed characters and the clipboard keys. Both
 * change the state through InsertText, DeleteSelection or moveCaret, which neither check the
 * maximum length nor notify, then call Validate to bring everything into range and Changed to tell
 * the owner. That order matters, as the caret and selection setters store values unchecked and the
 * owner should see only the settled state.
 */
#include "shapes/text/dtpLineEdit.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UnicodeCase.h"
#include "platform/vcl/Clipbrd.h"

namespace vistrel {

namespace {

constexpr char16_t cCR = u'\r';

}  // namespace

TdtpLineEdit::TdtpLineEdit() { FMaxTextLength = 0; }

void TdtpLineEdit::Changed() {
  if (OnChanged) OnChanged(this);
}

void TdtpLineEdit::SetText(const std::u16string& value) {
  if (value != FText) {
    FText = value;
    FCaretIndex = length();
    FSelStart = 0;
    FSelLength = 0;
  }
  Changed();
}

void TdtpLineEdit::SetCaretIndex(int32_t value) {
  if (value == FCaretIndex) return;
  FCaretIndex = value;
  Changed();
}

void TdtpLineEdit::SetMaxTextLength(int32_t value) {
  if (value == FMaxTextLength) return;
  FMaxTextLength = value;
  // The cut comes before Changed, so the listener already sees the shortened text.
  Validate();
  Changed();
}

void TdtpLineEdit::SelectAll() {
  FCaretIndex = length();
  FSelStart = 0;
  FSelLength = length();
  Changed();
}

void TdtpLineEdit::UnSelectAll() {
  if (FSelLength <= 0) return;
  FSelStart = 0;
  FSelLength = 0;
  Changed();
}

std::u16string TdtpLineEdit::GetSelText() const {
  // Start and length may have been set to anything. In a text of 5, start 3 and length 10 yield
  // the last 2 characters.
  const int32_t start = std::clamp(FSelStart, 0, length());
  const int32_t count = std::clamp(FSelLength, 0, length() - start);
  return FText.substr(static_cast<size_t>(start), static_cast<size_t>(count));
}

void TdtpLineEdit::Validate() {
  // The text is cut first because the clamps below measure against its length, and the start is
  // fixed before the length that depends on it. Limit 5 with a selection of 4 from position 4
  // leaves a selection of 1.
  if (FMaxTextLength > 0 && length() > FMaxTextLength) FText.resize(static_cast<size_t>(FMaxTextLength));
  FCaretIndex = std::clamp(FCaretIndex, 0, length());
  FSelStart = std::clamp(FSelStart, 0, length());
  FSelLength = std::clamp(FSelLength, 0, length() - FSelStart);
}

int32_t TdtpLineEdit::NewCaretPosition(int32_t caretPos, vcl::TKey keyCode) {
  // The owner's answer replaces the built-in rules, under which Up and Down act like Left and
  // Right. The result may lie one outside the text; ProcessKeyDown validates it afterwards.
  if (OnCaretPosition) return OnCaretPosition(this, caretPos, keyCode);
  switch (keyCode) {
    case vcl::VK_END:
      return length();
    case vcl::VK_HOME:
      return 0;
    case vcl::VK_LEFT:
    case vcl::VK_UP:
      return caretPos - 1;
    case vcl::VK_RIGHT:
    case vcl::VK_DOWN:
      return caretPos + 1;
    default:
      return caretPos;
  }
}

void TdtpLineEdit::DeleteSelection() {
  const int32_t start = std::clamp(FSelStart, 0, length());
  const int32_t count = std::clamp(FSelLength, 0, length() - start);
  FText.erase(static_cast<size_t>(start), static_cast<size_t>(count));
  FCaretIndex = start;
  FSelStart = 0;
  FSelLength = 0;
}

// The case setting converts only the new text, not what is already there. The limit is applied
// later by Validate, which cuts at the end: with limit 5, X typed after the a of abcde gives
// aXbcd.
void TdtpLineEdit::InsertText(std::u16string s) {
  if (FCharCase == TEditCharCase::ecUpperCase)
    s = rtl::WideUpperCase(s);
  else if (FCharCase == TEditCharCase::ecLowerCase)
    s = rtl::WideLowerCase(s);
  if (FSelLength > 0) DeleteSelection();
  // The caret is stored unclamped; text goes where it can.
  const int32_t at = std::clamp(FCaretIndex, 0, length());
  FText.insert(static_cast<size_t>(at), s);
  FCaretIndex = at + static_cast<int32_t>(s.size());
}

void TdtpLineEdit::moveCaret(int32_t target, bool extend) {
  if (extend) {
    // Without a selection both ends start at the caret, so the first test below matches and the
    // start moves. From 3 to 5 this gives start 5 and length -2.
    if (FSelLength == 0) FSelStart = FCaretIndex;
    const int32_t d = target - FCaretIndex;
    // The end of the selection that the caret stands at follows it.
    if (FSelStart == FCaretIndex) {
      FSelStart += d;
      FSelLength -= d;
    } else if (FSelStart + FSelLength == FCaretIndex) {
      FSelLength += d;
    }
    // When the caret stands at neither end, it moves alone and the selection stays.
    FCaretIndex += d;
  } else {
    FSelStart = 0;
    FSelLength = 0;
    FCaretIndex = target;
  }
  // Turns a selection whose ends have crossed the right way round: start 5 and length -2 become
  // start 3 and length 2.
  if (FSelLength < 0) {
    FSelStart += FSelLength;
    FSelLength = -FSelLength;
  }
}

void TdtpLineEdit::MoveCaret(int32_t target, bool extend) {
  moveCaret(target, extend);
  Validate();
  Changed();
}

void TdtpLineEdit::ProcessKeyDown(vcl::TKey& key, vcl::TShiftState shift) {
  switch (key) {
    case vcl::VK_BACK:
    case vcl::VK_DELETE: {
      // With a selection, both keys remove just that and no neighbouring character.
      if (FSelLength >= 1) {
        DeleteSelection();
        break;
      }
      const int32_t caret = std::clamp(FCaretIndex, 0, length());
      if (key == vcl::VK_BACK) {
        if (caret == 0) break;
        FText.erase(static_cast<size_t>(caret - 1), 1);
        FCaretIndex = caret - 1;
        // A CR LF pair goes with one stroke.
        if (FCaretIndex > 0 && FText[static_cast<size_t>(FCaretIndex - 1)] == cCR) {
          FText.erase(static_cast<size_t>(FCaretIndex - 1), 1);
          --FCaretIndex;
        }
      } else if (caret < length()) {
        FText.erase(static_cast<size_t>(caret), 1);
      }
      break;
    }
    case vcl::VK_RETURN:
      InsertText(u"\r\n");
      break;
    case vcl::VK_END:
    case vcl::VK_HOME:
    case vcl::VK_LEFT:
    case vcl::VK_UP:
    case vcl::VK_RIGHT:
    case vcl::VK_DOWN:
      moveCaret(NewCaretPosition(FCaretIndex, key), (shift & vcl::ssShift) != 0);
      break;
    default:
      // Other keys leave without a notification; their characters arrive through ProcessKeyPress.
      return;
  }
  Validate();
  Changed();
}

void TdtpLineEdit::ProcessKeyPress(char16_t& key) {
  if (key == vcl::chCtrlC) {
    vcl::Clipboard().SetAsText(rtl::Utf16ToUtf8(GetSelText()));
  } else if (key == vcl::chCtrlV) {
    InsertText(rtl::Utf8ToUtf16(vcl::Clipboard().GetAsText()));
  } else if (key == vcl::chCtrlX) {
    vcl::Clipboard().SetAsText(rtl::Utf16ToUtf8(GetSelText()));
    // The caret ends where the cut text began, wherever in the selection it stood.
    if (FSelLength > 0) DeleteSelection();
  } else if (key >= 32) {
    // Remaining codes below 32 insert nothing, so Enter and Backspace, already handled in
    // ProcessKeyDown, do not act twice.
    InsertText(std::u16string(1, key));
  }
  Validate();
  Changed();
}

void TdtpLineEdit::ProcessKeyUp(vcl::TKey& key, vcl::TShiftState shift) { (void)key, (void)shift; }

}  // namespace vistrel
