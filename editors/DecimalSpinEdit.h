// TDecimalSpinEdit: a decimal number edit with up and down buttons whose text may be empty or
// anything typed; what it means is left to the frame (ParseDecimalText). Keys reach the frame
// before the edit acts on them.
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
  // The value with the edit's decimals, or an empty text; no event fires.
  void SetValue(std::optional<double> value);
  // A text as it stands (the angle shows its value unrounded); no event fires.
  void SetText(const std::string& text);
  std::string Text() const;
  // The number the text stands for; empty when it is none.
  std::optional<double> Value() const;
  QLineEdit& LineEdit() { return *FEdit; }

  // The user changed the text; the edit lost the focus or took Enter; a key went down (Windows
  // key codes: 13 Enter, 38 Up, 40 Down, others as Qt gives them), before the edit acts on it;
  // a spin button (or Up or Down) was pressed.
  std::function<void()> OnChange;
  std::function<void()> OnExit;
  std::function<void(int32_t key)> OnKeyDown;
  std::function<void(bool up)> OnSpin;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* FEdit = nullptr;
  QToolButton* FUp = nullptr;
  QToolButton* FDown = nullptr;
  int32_t FDecimals = 2;
};

}  // namespace vistrel::editors
