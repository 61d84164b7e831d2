// TDecimalSpinEdit: a decimal number edit with up and down buttons whose text may be empty or
// anything typed; what it means is left to the frame (ParseDecimalText). Keys reach the frame
// before the edit acts on them. What is typed is applied once, by Enter or by leaving the edit,
// and nothing rewrites the text while the user types it.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QToolButton;

namespace vistrel::editors {

class TDecimalSpinEdit : public QWidget {
 public:
  explicit TDecimalSpinEdit(QWidget* parent = nullptr);

  void SetDecimals(int32_t decimals) { FDecimals = decimals; }
  int32_t Decimals() const { return FDecimals; }
  // The value with the edit's decimals, or an empty text; no event fires. Kept from the text
  // while the user is typing in the edit.
  void SetValue(std::optional<double> value);
  // A text as it stands; no event fires; kept from the text as SetValue.
  void SetText(const std::string& text);
  // True from the user's first key in the edit until the text is applied or set.
  bool Typing() const { return FTyping; }
  std::string Text() const;
  // The number the text stands for; empty when it is none.
  std::optional<double> Value() const;
  QLineEdit& LineEdit() { return *FEdit; }

  // A key went down (Windows key codes: 13 Enter, 38 Up, 40 Down, others as Qt gives them),
  // before the edit acts on it; leaving the edit after typing in it comes as Enter, so the
  // frames' typing hold applies it as Enter does. The user applied a typed text (Enter, or
  // leaving the edit after typing). A spin button (or Up or Down) was pressed.
  std::function<void(int32_t key)> OnKeyDown;
  std::function<void()> OnChange;
  std::function<void(bool up)> OnSpin;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Enter, or leaving the edit after typing: the hold's Enter, the change, then the frame the
  // edit sits in is told (TfrBase::FieldApplied).
  void apply(bool byEnter, const std::string& typed, const std::string& before);
  void setShown(const QString& text);

  QLineEdit* FEdit = nullptr;
  QToolButton* FUp = nullptr;
  QToolButton* FDown = nullptr;
  int32_t FDecimals = 2;
  bool FTyping = false;
  // The text last shown from code, which typing replaces.
  std::string FShown;
};

}  // namespace vistrel::editors
