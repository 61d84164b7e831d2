// Cut, Copy and Paste with other programs. Copy puts the kit's "Selection" text under a MIME type
// of our own, a PNG of the selection at 300 dpi and the selected texts as plain text; Paste takes
// our own type first, then any picture, then plain text (as a memo). The kit itself keeps its
// clipboard inside the program, so moving shapes between pages never touches the system's.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <string>

class QMimeData;

namespace vistrel {
class TdtpDocument;
}

namespace vistrel::app {

class IMainFrames;
class TCanvasEvents;

// Our own clipboard type: the kit's "Selection" text, UTF-8.
inline constexpr const char* kSelectionMimeType = "application/x-vistrel-selection";
// The resolution of the selection's picture on the clipboard.
inline constexpr double kClipboardPictureDpi = 300.0;

// The selected shapes of the current page drawn at dpi on transparency (bounded by the render
// limits); a null image without a selection.
QImage RenderSelection(TdtpDocument& doc, double dpi = kClipboardPictureDpi);
// The texts of the selected text shapes, one a line.
std::string SelectedTexts(const TdtpDocument& doc);

class TClipboardExchange {
 public:
  TClipboardExchange(TdtpDocument& doc, TCanvasEvents& events, IMainFrames& frames,
                     std::function<void(const std::string&)> status);

  void Copy();
  void Cut();
  // Paste from the system clipboard.
  void Paste();
  // Paste of what a clipboard offers; answers whether something was inserted. A failure inserts
  // nothing and tells why in the status bar.
  bool PasteFrom(const QMimeData& data);
  // Whether the offer holds something Paste takes.
  static bool Offers(const QMimeData* data);
  // The offer Copy makes of the current selection; nil without one.
  QMimeData* MakeOffer();

 private:
  bool pasteSelection(const std::string& text);
  bool pastePicture(const QImage& image);
  bool pasteText(const QString& text);
  void afterPaste();

  TdtpDocument& FDoc;
  TCanvasEvents& FEvents;
  IMainFrames& FFrames;
  std::function<void(const std::string&)> FStatus;
};

}  // namespace vistrel::app
