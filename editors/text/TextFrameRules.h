// The rules of the text frames (TfrTextBaseShape, TfrTextShape): font, size, style, colour,
// outline, alignment, character spacing, the binding of a text to a contact field, the text and
// AutoSize, and the style new texts take. No toolkit: the Qt frames show what Refresh gives and
// hand their events here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editors/FrameBinding.h"
#include "editors/IContactsPanel.h"
#include "platform/vcl/Graphics.h"

namespace vistrel {
class TdtpTextBaseShape;
class TdtpPolygonMemo;
}  // namespace vistrel

namespace vistrel::editors {

// The font chosen last in a text frame, which new texts take; for the whole run, never saved.
extern std::string NewTextFontName;
extern float NewTextFontHeightPts;

// Gives a new text the font chosen last; nil is ignored.
void ApplyNewTextStyle(TdtpTextBaseShape* shape);
void ApplyNewMemoStyle(TdtpPolygonMemo* shape);

// A text shape of any kind (TdtpTextBaseShape or a descendant).
bool IsTextShape(const TdtpShape& shape);

// One entry of the contact-field list: the main window's label, the name a bound text takes
// (the name of the contacts panel's edit of that field) and the field.
struct TContactFieldItem {
  const char* Label;
  const char* ShapeName;
  const char* Field;
  int32_t EditNumber;
};
inline constexpr int32_t kContactFieldCount = 14;
extern const std::array<TContactFieldItem, kContactFieldCount> kContactFields;
// The list item of a shape name; -1 when it names none.
int32_t ContactFieldIndex(const std::string& shapeName);

// The three number edits of the text frame, which share its typing hold.
enum class TTextEdit { teFontHeight, teOutlineWidth, teSpacing };

// What the text frame shows after a refresh.
struct TTextFrameView {
  bool Bound = false;
  // The first bound shape is a text: the values below are its.
  bool IsText = false;
  bool DataTableEnabled = false;
  bool DataTableChecked = false;
  bool FieldListVisible = false;
  bool FieldListEnabled = false;
  std::vector<std::string> FieldItems;
  int32_t FieldIndex = -1;
  vcl::TColor OutlineColor = 0;
  bool OutlineControlsEnabled = false;
  double OutlineWidth = 0;
  double FontHeightPts = 0;
  double Spacing = 0;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false, Outline = false;
  int32_t Alignment = 0;  // left 0, right 1, centre 2
  // The first text's font, or a single blank when the bound texts use different ones.
  std::string FontName;
  vcl::TColor FontColor = 0;
};

class TTextFrameRules {
 public:
  TTextFrameRules(TFrameBinding& binding, IContactsPanel& contacts);

  TTextFrameView Refresh() const;

  // The font combo's text: the next new text's font, then every bound text's.
  void FontNameChanged(const std::string& name);

  // A number edit's change, exit or spin with the edit's value (empty when its text is no
  // number, which writes nothing): nothing while the refresh runs or typing holds the frame;
  // else the value held to the edit's range goes to every bound text. Answers the value the edit
  // shows afterwards when the range changed it.
  std::optional<double> EditChanged(TTextEdit edit, std::optional<double> value);
  // Enter, Up and Down end the hold and write that edit at once; any other key holds the three.
  std::optional<double> EditKeyDown(TTextEdit edit, int32_t key, std::optional<double> value);
  // A spin button: the edit's value plus or minus its step, written as a change of that edit.
  // Answers the value the edit shows.
  std::optional<double> Spin(TTextEdit edit, std::optional<double> value, bool up);
  bool DontChange() const { return FDontChange; }

  // A style button (bit cTextBold, cTextItalic, cTextUnderline or cTextStrikeOut) pressed while it
  // showed on or off: each bound text gains or loses that bit and keeps the others. Answers the
  // button's new state.
  bool StyleClicked(uint32_t bit, bool wasOn);
  // One of the three alignment buttons (left 0, right 1, centre 2).
  void AlignmentClicked(int32_t alignment);
  // The outline button pressed while it showed on or off; answers its new state.
  bool OutlineClicked(bool wasOn);
  // The outline colour, also the handle edge colour of every bound text.
  void OutlineColorChanged(vcl::TColor color);
  void FontColorChanged(vcl::TColor color);

  // The field list chose item index (-1: none): the focused shape takes the field's name and tag
  // 1, the first bound shape the field's text when the contacts panel is connected, and the
  // panel highlights the field's edit.
  void FieldSelected(int32_t index);
  // "Data from table" clicked by the user; fieldIndex is the list's item.
  void DataTableClicked(bool checked, int32_t fieldIndex);

 private:
  void bindField(int32_t index);

  TFrameBinding& FBinding;
  IContactsPanel& FContacts;
  bool FDontChange = false;
};

// The rules of TfrTextShape: the text and AutoSize of TdtpTextShape texts.
struct TTextShapeView {
  bool Bound = false;
  std::string Title;
  // The first text's, or empty when the bound texts differ.
  std::u16string Text;
  bool AutoSize = false;
};

class TTextShapeRules {
 public:
  explicit TTextShapeRules(TFrameBinding& binding) : FBinding(binding) {}

  TTextShapeView Refresh();
  // The user typed into the text edit.
  void TextEdited() { FEdited = true; }
  // The edit was left: its text goes to every bound TdtpTextShape, but only after the user
  // edited it since the refresh (an edit shown empty for differing texts empties nothing).
  void TextExit(const std::u16string& text);
  void AutoSizeClicked(bool value);

 private:
  TFrameBinding& FBinding;
  bool FEdited = false;
};

// A frame's title: the caption for one shape, the items form with the count for several.
std::string FrameTitle(int32_t count, const char* one, const char* several);

}  // namespace vistrel::editors
