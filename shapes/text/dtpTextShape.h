// Text shapes: TdtpTextBaseShape, the base of every text of a page (the text and its typographic
// settings, the laid-out lines, auto size, alignment, filing and undo), TdtpTextSpan, one laid-out
// line, and TdtpTextShape, the text drawn with a bitmap font measured at 300 dpi.
//
// Character positions are 1-based, as the stored spans count them; lengths are mm of the shape.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docengine/model/dtpEffectShape.h"
#include "platform/vcl/Controls.h"

namespace vistrel {

namespace xml {
class TXmlNode;
}
namespace fonts {
class TFont;
}

class TdtpTextBaseShape;
class TdtpLineEdit;
class TdtpBorderPainter;

enum TAlignment : int32_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum TVerticalAlignment : int32_t { alTop = 0, alMiddle = 1, alBottom = 2 };

// Font style bits as recorded and filed: bold 1, italic 2, underline 4, strike-out 8.
inline constexpr uint32_t cTextBold = 1;
inline constexpr uint32_t cTextItalic = 2;
inline constexpr uint32_t cTextUnderline = 4;
inline constexpr uint32_t cTextStrikeOut = 8;

// The number of characters from position p up to the next CR or LF (or the end); p then moves past
// that break (CR LF is one). With p already beyond the end: -2 when the text ends with a CR or LF,
// else -1.
int32_t ReadNextLine(const std::u16string& text, int32_t& p);
// The number of characters that stay before the last blank or hyphen at or before position n
// (1-based) of s; 0 when there is none.
int32_t FindWordBreak(const std::u16string& s, int32_t n);

void RegisterTextShapeUnit();

class TdtpTextSpan {
 public:
  explicit TdtpTextSpan(TdtpTextBaseShape* parent) : FParent(parent) {}
  virtual ~TdtpTextSpan() = default;

  float GetLeft() const { return FLeft; }
  void SetLeft(float v) { FLeft = v; }
  float GetTop() const { return FTop; }
  void SetTop(float v) { FTop = v; }
  float GetWidth() const { return FWidth; }
  void SetWidth(float v) { FWidth = v; }
  float GetHeight() const { return FHeight; }
  void SetHeight(float v) { FHeight = v; }
  int32_t GetCharPos() const { return FCharPos; }
  void SetCharPos(int32_t v) { FCharPos = v; }
  int32_t GetCharCount() const { return FCharCount; }
  void SetCharCount(int32_t v) { FCharCount = v; }
  TdtpTextBaseShape* GetParent() const { return FParent; }
  // The span's characters of the owner's text; empty without an owner.
  std::u16string GetText() const;
  void SetSize(float width, float height) {
    FWidth = width;
    FHeight = height;
  }
  virtual void SaveToXml(xml::TXmlNode* node);
  virtual void LoadFromXml(xml::TXmlNode* node);

 private:
  int32_t FCharCount = 0;
  int32_t FCharPos = 0;
  float FTop = 0, FLeft = 0, FHeight = 0, FWidth = 0;
  TdtpTextBaseShape* FParent;
};

class TdtpTextBaseShape : public TdtpEffectShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpTextBaseShape();
  ~TdtpTextBaseShape() override;

  // --- layout hooks ------------------------------------------------------------------------------
  virtual TdtpTextSpan* SpanAdd();
  virtual void PrepareLayout() {}
  // Top of one line to the top of the next, mm.
  virtual float GetLineSpacing();
  // Size in mm of count characters of the text from position pos; position 0 with count 0 is the
  // size an empty text takes.
  virtual void MeasureText(int32_t pos, int32_t count, double& width, double& height) = 0;
  virtual void UpdateText();

  virtual std::string GetFontName() const { return FFontName; }
  virtual void SetFontName(const std::string& value);
  virtual float GetFontHeight() const { return FFontHeight; }
  virtual void SetFontHeight(float value);
  virtual uint32_t GetFontStyle() const { return FFontStyle; }
  virtual void SetFontStyle(uint32_t value);
  virtual TColor GetFontColor() const { return FFontColor; }
  virtual void SetFontColor(TColor value);
  virtual void SetText(const std::u16string& value);

  // Caret geometry of in-place editing: a point before every character and after the last.
  virtual void UpdateCaretPositions();
  virtual void PrepareCaretFont(float dpm) { (void)dpm; }
  virtual void CalcSpanCaretPositions(TdtpTextSpan& span, float dpm) { (void)span, (void)dpm; }
  virtual void SetLineHeight(float value);

  // --- properties --------------------------------------------------------------------------------
  const std::u16string& GetText() const { return FText; }
  // count characters of the text from position pos, cut to what the text holds.
  std::u16string TextPiece(int32_t pos, int32_t count) const;
  float GetFontHeightPts() const { return GetFontHeight() * 72.0f / 25.4f; }
  void SetFontHeightPts(float value) { SetFontHeight(value * 25.4f / 72.0f); }
  bool GetBold() const { return (GetFontStyle() & cTextBold) != 0; }
  void SetBold(bool value);
  bool GetItalic() const { return (GetFontStyle() & cTextItalic) != 0; }
  void SetItalic(bool value);
  float GetFontOutlineWidth() const { return FFontOutlineWidth; }
  void SetFontOutlineWidth(float value);
  TColor GetFontOutlineColor() const { return FFontOutlineColor; }
  void SetFontOutlineColor(TColor value);
  bool GetFontUseOutline() const { return FFontUseOutline; }
  void SetFontUseOutline(bool value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  TVerticalAlignment GetVertAlign() const { return FVertAlign; }
  void SetVertAlign(TVerticalAlignment value);
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  bool GetAllowFontSizing() const { return FAllowFontSizing; }
  void SetAllowFontSizing(bool value);
  float GetCharacterSpacing() const { return FCharacterSpacing; }
  void SetCharacterSpacing(float value);
  float GetWordSpacing() const { return FWordSpacing; }
  void SetWordSpacing(float value);
  bool GetUseKerning() const { return FUseKerning; }
  void SetUseKerning(bool value);
  float GetLineHeight() const { return FLineHeight; }
  bool GetMultiLine() const { return FMultiLine; }
  bool GetIsAdjusting() const { return FIsAdjusting; }

  // Nil outside the list.
  TdtpTextSpan* GetSpans(int32_t index) const;
  int32_t GetSpanCount() const { return static_cast<int32_t>(FSpans.size()); }
  // The extent of the laid-out text, mm.
  void GetTextSize(float& width, float& height);
  void LayoutText();
  void BuildSpans();
  void AlignSpans();

  // Editing state the caret geometry fills.
  const std::vector<TFloatPoint>& GetCaretPositions() const { return FCaretPositions; }
  const std::vector<int32_t>& GetCaretSpans() const { return FCaretSpans; }

  // --- in-place editing --------------------------------------------------------------------------
  // Selection and caret of the edit (0-based, as the line editor counts); a change repaints.
  int32_t GetSelStart() const { return FSelStart; }
  void SetSelStart(int32_t value);
  int32_t GetSelLength() const { return FSelLength; }
  void SetSelLength(int32_t value);
  int32_t GetCaretIndex() const { return FCaretIndex; }
  void SetCaretIndex(int32_t value);
  bool GetPaintEditBorder() const { return FPaintEditBorder; }
  void SetPaintEditBorder(bool value) override;
  // The editor, the blink state and the border while editing; nil, false and nil (no border yet)
  // otherwise.
  TdtpLineEdit* GetLineEdit() const { return FLineEdit.get(); }
  bool GetCaretBlinkState() const { return FCaretBlinkState; }
  TdtpBorderPainter* GetEditBorder() const { return FEditBorder.get(); }
  const std::u16string& GetBackupText() const { return FBackupText; }
  // The caret position under a point of the control (client pixels) while editing: on the first
  // line whose bottom lies below the point, the position the point is at; -1 below every line or when
  // not editing.
  int32_t CharIndexAt(int32_t x, int32_t y);
  // One blink: the caret shows or hides and its rectangle is painted again.
  void CaretTimerTick();

  void Edit() override;
  void EditClose(bool accept) override;
  void KeyDown(vcl::TKey& key, vcl::TShiftState shift) override;
  void KeyPress(char16_t& key) override;
  void KeyUp(vcl::TKey& key, vcl::TShiftState shift) override;
  void MouseDown(bool left, bool right, bool shift, bool ctrl, int32_t x, int32_t y) override;
  void MouseMove(bool left, bool right, bool shift, bool ctrl, int32_t x, int32_t y) override;
  void MouseDblClick(bool left, bool right, bool shift, bool ctrl, int32_t x, int32_t y) override;
  void PaintSelectionBorder(vcl::TCanvas& canvas) override;
  // Deselected with an empty text, the shape asks its document to delete it.
  void SetSelected(bool value) override;
  // Takes the document's choice of the edit border.
  void SetDocument(IdtpShapeDocument* value) override;

  // --- overrides of the shape -------------------------------------------------------------------
  TFloatPoint GetPasteOffset() const override;
  void SetDocWidthHeight(float width, float height) override;
  void SetPreserveAspect(bool value) override;
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;
  float GetCacheFontHeight() const override { return GetFontHeightPts(); }

 protected:
  // The shape adjusts itself: size changes do not scale the font and record no undo, until the
  // guard goes, whatever happens meanwhile.
  class TAdjustingGuard {
   public:
    explicit TAdjustingGuard(TdtpTextBaseShape& shape);
    ~TAdjustingGuard();
    TAdjustingGuard(const TAdjustingGuard&) = delete;
    TAdjustingGuard& operator=(const TAdjustingGuard&) = delete;

   private:
    TdtpTextBaseShape& FShape;
    bool FWas;
  };

  // The box as the alignments place a text of size (w, h).
  void placeAutoSized(float w, float h);
  // Whether the auto-sized box, laid out with apply() done, stays within what a design file holds;
  // restore() then puts the shape back as it was. The document hears of a refusal.
  bool fitsStored(const std::function<void()>& apply, const std::function<void()>& restore);
  // One span of count characters from pos, sized by MeasureText.
  void addMeasuredSpan(int32_t pos, int32_t count);
  void buildWrappedLine(int32_t start, int32_t count);

  // The line editor's change: the text, selection and caret follow it.
  void LineEditChanged(TdtpLineEdit* sender);
  // Where a navigation key leads in a multi-line text: along the lines, past line breaks.
  int32_t LineEditCaretPosition(TdtpLineEdit* sender, int32_t caretPos, vcl::TKey key);
  void CreateEditBorder();
  // A new text reaches an open editor, its caret kept.
  void syncLineEditText();
  int32_t caretSpan(int32_t index) const;
  // The caret's line on the control, client pixels; false when the caret index has no position.
  bool caretLine(TPoint& from, TPoint& to);
  void paintCaret(vcl::TCanvas& canvas);
  void paintSelection(vcl::TCanvas& canvas);

  std::vector<std::unique_ptr<TdtpTextSpan>> FSpans;
  bool FAutoSize = false;
  bool FIsAdjusting = false;
  std::string FFontName;
  float FFontHeight = 0;
  uint32_t FFontStyle = 0;
  TColor FFontColor = 0;
  TColor FFontOutlineColor = 0;
  float FFontOutlineWidth = 0;
  std::u16string FText;
  TAlignment FAlignment = taLeftJustify;
  TVerticalAlignment FVertAlign = alTop;
  bool FCaretBlinkState = false;
  int32_t FCaretIndex = 0;
  std::u16string FBackupText;
  int32_t FSelStart = 0, FSelLength = 0;
  bool FUseKerning = false;
  float FWordSpacing = 0;
  float FCharacterSpacing = 0;
  bool FFontUseOutline = false;
  bool FAllowFontSizing = false;
  std::vector<TFloatPoint> FCaretPositions;
  std::vector<int32_t> FCaretSpans;
  bool FMultiLine = false;
  bool FWordWrap = false;
  float FLineHeight = 1;
  bool FPaintEditBorder = false;
  bool FAllSelected = false;
  std::unique_ptr<vcl::TTimer> FCaretTimer;
  std::unique_ptr<TdtpLineEdit> FLineEdit;
  std::unique_ptr<TdtpBorderPainter> FEditBorder;
};

// A text drawn with the bitmap font: measured at 300 dpi, painted in the font colour with the
// glyphs' coverage as alpha.
class TdtpTextShape : public TdtpTextBaseShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpTextShape();
  ~TdtpTextShape() override;

  void PrepareLayout() override;
  void MeasureText(int32_t pos, int32_t count, double& width, double& height) override;
  void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  // It first clears the whole bitmap to its colour.
  bool PaintDIBSetsEveryPixel() const override { return true; }
  void PrepareCaretFont(float dpm) override;
  void CalcSpanCaretPositions(TdtpTextSpan& span, float dpm) override;

  // Steps the painting font's pixel height until the text just fits the span at scale pixels per
  // mm; offset (mm) places it by the alignment. Answers the font that fits.
  std::unique_ptr<fonts::TFont> FitSpanFont(std::unique_ptr<fonts::TFont> font, const std::u16string& text,
                                            float& offset, float scale, const TdtpTextSpan& span) const;

 private:
  // A span's fitted font and offset, and what they were fitted for.
  struct TFittedSpan {
    bool Made = false;
    std::u16string Text;
    int32_t Start = 0;
    float Scale = 0, Width = 0, Height = 0;
    TAlignment Alignment = taLeftJustify;
    uint32_t Style = 0;
    std::string Name;
    float Offset = 0;
    std::unique_ptr<fonts::TFont> Font;
  };
  // The fit of span index for a paint, kept while nothing it depends on changes: repainting
  // an unchanged text neither fits nor makes its fonts again.
  const TFittedSpan& fittedSpan(size_t index, const std::u16string& text, int32_t start, float scale);

  std::vector<TFittedSpan> FFitted;
  // The measuring font's height: minus the em in pixels at 300 dpi.
  int32_t FMeasureHeight = 0;
  // The caret font's height: minus the em in pixels at the caret's resolution.
  int32_t FCaretFontHeight = 0;
};

}  // namespace vistrel
