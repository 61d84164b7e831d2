// The main window's commands on its design: edit (undo, delete with its question), order,
// group, align, inserts, pictures and backgrounds, the calendar, pages, view toggles, zoom and
// tools. No toolkit: dialogs and the shell come through TCommandHost, the window's other parts
// through the seams of MainSeams.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/window/MainSeams.h"
#include "docengine/view/dtpRsRuler.h"

namespace vistrel {
class TdtpDocument;
class TdtpShape;
}  // namespace vistrel

namespace vistrel::app {

class TAppState;
class TCanvasEvents;

enum class TAlignCommand { acAlignLft, acAlignCtr, acAlignRgt, acAlignTop, acAlignMid, acAlignBtm };
enum class TShapeInsert { acShapeAddEllipse, acShapeAddRectangle, acShapeAddRoundRect, acShapeAddTriangle, acShapeAddStar };
enum class TTextInsert { acShapeAddPolygonText, acShapeAddCurvedText, acShapeAddWavyText, acShapeAddProjectiveText, acShapeAddMemo };

// The filter of the background picture dialog.
std::string BackgroundPictureFilter();

// What the commands ask of the window and the desktop; any may be left empty (the command then
// does without).
struct TCommandHost {
  // The delete question with Yes, No and Cancel; answers mrYes, mrNo or mrCancel.
  std::function<int32_t(const std::string& question)> ConfirmDelete;
  // The picture open dialog starting in folder (an empty filter: the automatic one); empty when
  // cancelled.
  std::function<std::string(const std::string& folder, const std::string& filter)> ChoosePicture;
  // The design browser in "loadcal" mode; the chosen design or empty.
  std::function<std::string()> ChooseCalendar;
  // The desktop opens an address (http or https only) or a local file.
  std::function<void(const std::string& address)> OpenAddress;
  std::function<void(TdtpShape& shape)> ShowHistogram;
  std::function<void()> ShowAbout;
  std::function<void()> CloseWindow;
  std::function<void(const std::string& text)> SetStatusText;
  // A warning in a message box, after the command has ended.
  std::function<void(const std::string& message)> Warn;
  // TfrmMain.ApplyPageSize of the current format and bleed.
  std::function<void()> ApplyPageSize;
  // The page tabs follow the current page.
  std::function<void()> PageChanged;
  // The unit radio of the ruler unit chosen at the ruler corner, and its handler.
  std::function<void(TRulerUnit unit)> ChooseUnit;
  std::function<void(bool shown)> ShowRulers;
  // The new-shape styles of the text and polygon frames.
  std::function<void(TdtpShape& shape)> ApplyNewTextStyle, ApplyNewMemoStyle, ApplyNewPolygonStyle;
  // Reads a design file into a document (the three forms of a design file).
  std::function<void(TdtpDocument& doc, const std::string& fileName)> ReadDesign;
  // The help page the program ships.
  std::string HelpFile;
};

class TMainCommands {
 public:
  TMainCommands(TdtpDocument& doc, TAppState& state, IMainFrames& frames, ILayerRows& layers,
                TCanvasEvents& events, TCommandHost host);

  TCommandHost& Host() { return FHost; }

  // --- Edit ---
  void acUndoExecute();
  void acRedoExecute();
  // acShapeDelete (also acDelete and the Delete key).
  void acShapeDeleteExecute();
  // Fewer than two selected: deleted at once; more: the question, and only Yes deletes.
  void ConfirmDeleteShapes();
  // Cut and Copy are refused on the background.
  bool CanCopyFocused() const;

  // --- Order and group ---
  void acMoveBackExecute();
  void acMoveFwdExecute();
  void acMoveToBgExecute();
  void acMoveToFgExecute();
  void acGroupExecute();
  void acUngroupExecute();

  // --- Align ---
  void Align(TAlignCommand command);
  // The toolbar button: the last align, Align Left at first.
  void acAlignExecute();
  std::optional<TAlignCommand> LastAlign() const { return FAlignAction; }

  // --- Inserts ---
  void InsertText(TTextInsert command);
  void InsertShape(TShapeInsert command);
  void acShapeAddLineExecute();
  // The shape button: the last polygon insert, the rectangle at first.
  void acShapeExecute();
  std::optional<TShapeInsert> LastShape() const { return FShapeAction; }
  void acShapeAddBitmapExecute();
  void acshapeaddbackgroundExecute();
  void addcolorbackgroundExecute();
  // Puts the background in place of the bottom "tlo".
  void PlaceBackground(std::unique_ptr<TdtpShape> background);
  void acInsertCalendarExecute();
  // The calendar design's first page replaces the back side: one undo step.
  void InsertCalendarFile(const std::string& fileName);
  // True while the settings controls are being loaded (the background commands do nothing).
  std::function<bool()> LoadingSettings;

  // --- Pages ---
  void acPageNextExecute();
  void acPagePrevExecute();
  void GoToPage(int32_t index);

  // --- View ---
  void acRulersExecute();
  bool RulersShown() const { return FRulers; }
  void acHandlesW2K3Execute();
  bool HandlesW2K3() const { return FHandlesW2K3; }
  void acHelpersGridExecute();
  void acSnapToGridExecute();
  void rsrCornerClick();
  void acZoomWidthExecute();
  void acZoomPageExecute();
  void acZoomPlusExecute();
  void acZoomMinusExecute();

  // --- Tools and Info ---
  void acToolHistogramExecute();
  void acToolAutoLevelsExecute();
  void acHelpContentsExecute();
  void moretemplates1Click();
  void Checkupdate1Click();
  void acAboutExecute();
  void acExitExecute();

 private:
  void startInsert(std::unique_ptr<TdtpShape> shape, bool byDrag);
  void afterOrder();
  void openAddress(const std::string& constant);

  TdtpDocument& FDoc;
  TAppState& FState;
  IMainFrames& FFrames;
  ILayerRows& FLayers;
  TCanvasEvents& FEvents;
  TCommandHost FHost;
  std::optional<TAlignCommand> FAlignAction;
  std::optional<TShapeInsert> FShapeAction;
  bool FRulers = true;
  bool FHandlesW2K3 = true;
};

}  // namespace vistrel::app
