// Which main-window commands are enabled or checked in which state of the document, and the
// window caption. No toolkit: the window gives the table to its actions.
#pragma once

#include <string>

namespace vistrel {
class TdtpDocument;
}

namespace vistrel::app {

// What the clipboard offers a paste.
enum class TClipboardOffer { coNothing, coKitData, coPicture, coText, coUnreadable };

struct TActionInputs {
  bool PrinterInstalled = false;
  TClipboardOffer Clipboard = TClipboardOffer::coNothing;
  bool SnapGridOption = false;
};

struct TActionStates {
  bool PageNext = false;            // acPageNext
  bool PagePrev = false;            // acPagePrev
  bool Undo = false;                // acUndo
  bool Redo = false;                // acRedo
  bool HelpersGridChecked = false;  // acHelpersGrid
  bool SnapToGridChecked = false;   // acSnapToGrid
  bool PrintPreview = false;        // ToolButton21, acprintpreview1, sprintbuton
  bool Group = false;               // acGroup
  bool Ungroup = false;             // acUngroup
  bool MoveBack = false;            // acMoveBack, acMoveToBg
  bool MoveFwd = false;             // acMoveFwd, acMoveToFg
  bool AlignSides = false;          // acAlignLft, acAlignRgt, acAlignTop, acAlignBtm
  bool AlignCentre = false;         // acAlignCtr, acAlignMid, acAlign
  bool Selection = false;           // acCut, acCopy, acShapeDelete, acDelete, acToolHistogram, acToolAutoLevels
  bool Paste = false;               // acPaste
  bool FileSave = false;            // acFileSave
};

TActionStates ComputeActionStates(const TdtpDocument& document, const TActionInputs& inputs);

// The status bar's file-name panel (" card.vsl ", or empty) and the window caption
// ("Vistrel [ card.vsl ]", "Vistrel []").
struct TMainCaption {
  std::string FilePanel;
  std::string Caption;
};
TMainCaption MainCaptionFor(const std::string& fileName);

}  // namespace vistrel::app
