// The rules of the text variant frames: TfrPolygonText (the text, a symbol appended, stacking
// texts, the calendar's "Year" and "Month"), TfrCurvedText (the curve angle and Perspective),
// TfrWavyText (the two waves) and TfrMemoShape (the multi-line text, WordWrap, AutoSize, line
// height). No toolkit: the Qt frames show what each Refresh gives and hand their events here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editors/FrameBinding.h"

namespace vistrel::editors {

// A frame titled by a main-window action: its caption for one shape, " (%d)" added for several.
std::string ActionFrameTitle(const char* actionConstant, int32_t count);

// The years the "Year" list offers.
inline constexpr int32_t kFirstYear = 2000, kLastYear = 2099;

struct TPolygonTextView {
  bool Bound = false;
  std::string Title;
  std::u16string Text;
  // False, and the text empty, while the bound texts differ: nothing may be written over them.
  bool TextEnabled = true;
  bool YearVisible = false;
  int32_t YearIndex = -1;  // into kFirstYear..kLastYear
  bool MonthVisible = false;
  int32_t MonthIndex = -1;
  bool GapVisible = false;  // odstep
};

class TPolygonTextRules {
 public:
  explicit TPolygonTextRules(TFrameBinding& binding) : FBinding(binding) {}

  // The month names the "Month" list shows, first month first (the locale's).
  void SetMonthNames(std::vector<std::string> names) { FMonthNames = std::move(names); }
  const std::vector<std::string>& MonthNames() const { return FMonthNames; }

  TPolygonTextView Refresh(const char* titleAction = "acShapeAddPolygonText.Caption");
  // The user changed the text edit (typing or an inserted symbol): the text goes to every bound
  // polygon text. Nothing while the bound texts differ (the edit is disabled then).
  void TextChanged(const std::u16string& text);
  // The text the symbol dialog's byte appends to the edit: its character in the code page of the
  // user's language; empty for the bytes it leaves undefined and the control codes.
  static std::u16string SymbolText(uint8_t code);
  // Stacks the selected texts by their tops, each below the one above it with gap mm between,
  // the topmost kept, in one undo group.
  void GapChanged(double gap);
  void YearChosen(int32_t index);
  void MonthChosen(int32_t index);

 private:
  TFrameBinding& FBinding;
  std::vector<std::string> FMonthNames;
  bool FTextsDiffer = false;
};

struct TCurvedTextView {
  bool Bound = false;
  std::string Title;
  int32_t TrackPosition = 0;  // the angle rounded
  std::string AngleText;      // the angle as it is
  bool Perspective = false;
};

class TCurvedTextRules {
 public:
  explicit TCurvedTextRules(TFrameBinding& binding) : FBinding(binding) {}

  TCurvedTextView Refresh() const;
  // The track bar moved (a drag's tick or a key step).
  void TrackChanged(int32_t position);
  // The spin edit's change, exit or spin with its value (empty when no number): as the shape
  // frame's edits, under the frame's own typing hold; held to -179..179. Answers what the edit
  // shows afterwards when that differs from what it holds.
  std::optional<double> AngleChanged(std::optional<double> value);
  std::optional<double> AngleKeyDown(int32_t key, std::optional<double> value);
  std::optional<double> AngleSpin(std::optional<double> value, bool up);
  void PerspectiveClicked(bool checked);

 private:
  TFrameBinding& FBinding;
  bool FDontChange = false;
};

// The six wave edits: wavelength, amplitude and shift of the X and the Y wave.
enum class TWaveEdit { weXLen, weXAmp, weXOfs, weYLen, weYAmp, weYOfs };
inline constexpr int32_t kWaveEditCount = 6;
inline constexpr int32_t kWaveMax = 100;

enum class TWaveWrite { wwWritten, wwEmpty, wwNotANumber };

struct TWavyTextView {
  bool Bound = false;
  std::string Title;
  // Each edit's up-down position: the value rounded, held to 0..100.
  std::array<int32_t, kWaveEditCount> Positions{};
};

class TWavyTextRules {
 public:
  explicit TWavyTextRules(TFrameBinding& binding) : FBinding(binding) {}

  TWavyTextView Refresh() const;
  // An edit was left, or its up-down released: its text, read with the locale's decimal
  // separator, goes to every bound wavy text. An empty text or one that is no number writes
  // nothing and opens no change.
  TWaveWrite EditExit(TWaveEdit edit, const std::string& text, char decimalPoint);

 private:
  TFrameBinding& FBinding;
};

// A number as the user's locale writes it: optional sign, digits, at most one decimalPoint;
// blanks around are allowed. Empty for anything else.
std::optional<double> ParseLocaleNumber(const std::string& text, char decimalPoint);

struct TMemoView {
  bool Bound = false;
  std::string Title;
  // The first memo's text, or empty when the bound memos differ.
  std::u16string Text;
  std::optional<double> LineHeight;  // the edit's value; empty while the line height is written
  bool WordWrap = false;
  int32_t Alignment = 0;
  bool AutoSize = false;
};

class TMemoRules {
 public:
  explicit TMemoRules(TFrameBinding& binding) : FBinding(binding) {}

  TMemoView Refresh();
  // The user edited the memo's text.
  void TextEdited() { FEdited = true; }
  // The edit was left or a key released: its text (lines joined by CR LF) goes to every bound
  // memo, but only after the user edited it since the refresh.
  void TextExit(const std::u16string& text);
  void WordWrapClicked(bool value);
  void AutoSizeClicked(bool value);
  void AlignmentChanged(int32_t index);
  // The line-height edit (-3..10): LineHeight = 1 + value / 10, the text laid out anew. Answers
  // the value the edit shows when the range changed it.
  std::optional<double> LineHeightChanged(std::optional<double> value);
  bool Writing() const { return FDontChange; }

 private:
  TFrameBinding& FBinding;
  bool FEdited = false;
  bool FDontChange = false;
};

// A memo text of any kind (TdtpPolygonMemo or TdtpMemoShape).
bool IsMemoShape(const TdtpShape& shape);

}  // namespace vistrel::editors
