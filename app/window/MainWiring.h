// Puts the main window's commands and canvas events in place: the action list with its menus,
// tool bar, left panel and context menu, the page view's events, the status bar panels, the
// progress window, files dropped on the window, shapes dragged to the other page and the
// clipboard with other programs. The window holds one and hands it its action states.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/window/MainSeams.h"

class QLabel;
class QMainWindow;
class QMenu;
class QMimeData;
class QTabBar;
class QTabWidget;
class QWidget;

namespace vistrel {
class TdtpDocument;
namespace qt {
class TQtControlHost;
}
namespace printing {
class TfrmMainPaper;
class TPostep;
}  // namespace printing
}  // namespace vistrel

namespace vistrel::app {

class TAppState;
class TCanvasEvents;
class TClipboardExchange;
class TFrameHosting;
class TMainActions;
class TMainCommands;
struct TActionStates;

// The parts of the main window the wiring puts its commands and events on, all borrowed; they
// outlive the wiring.
struct TWiredParts {
  // The owner of the wiring, its dialogs, status bar panels, menus and tool bars; files dropped on
  // it are opened.
  QMainWindow& Window;
  TdtpDocument& Document;
  TAppState& State;
  printing::TfrmMainPaper& Paper;
  QMenu& FileMenu;
  qt::TQtControlHost& PageView;
  QTabBar& PageTabs;
  // The property frames of the Shape tab, and the edit panel that holds that tab.
  TFrameHosting& Frames;
  QTabWidget& EditPanel;
  QWidget& ShapeTab;
  // The window's own steps.
  std::function<void()> UpdateActions;
  std::function<void()> RefreshWindow;
  std::function<void()> BuildPageTabs;
  std::function<void(const std::string& fileName)> OpenForwardedFile;
};

class TMainWiring : public QObject, public IMainFrames {
 public:
  explicit TMainWiring(TWiredParts parts);
  ~TMainWiring() override;

  TMainCommands& Commands() { return *FCommands; }
  TCanvasEvents& Events() { return *FEvents; }
  TClipboardExchange& Clipboard() { return *FClipboard; }
  TMainActions& Actions() { return *FActions; }
  printing::TPostep& Postep() { return *FPostep; }
  // A job that ended without its last report: the progress window goes, its status text too.
  void EndProgress();
  QLabel& PointerPanel() { return *FPointerPanel; }
  QLabel& MessagePanel() { return *FMessagePanel; }

  // The layers panel, the contact highlight and the proofing page, when they are there
  // (borrowed; nil goes back to none).
  void SetLayerRows(ILayerRows* rows);
  void SetContactFrame(IContactFrame* frame);
  void SetProofing(IProofingSettings* proofing);
  // Whether the Layers tab is the one showing.
  std::function<bool()> LayersTabShowing;

  void ApplyStates(const TActionStates& states);
  void Retranslate();
  // Status panel 1, painted at once.
  void SetStatusText(const std::string& text);

  // For the tests that run the program: "page X Y W H", the current page's place on the screen.
  void ReportPagePlace();

  // Files dropped at a point of the window (its own coordinates); answers whether any were local.
  bool DropOnWindow(const QMimeData& data, const QPoint& windowPos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // --- IMainFrames ---
  void RequestRebind() override;
  void UpdateActions() override;
  void RefreshWindow() override;
  void ShowShapeTab() override;
  bool LayersTabActive() const override;

  void startShapeDrag();

  class TLayersForward;
  class TContactForward;
  class TProofingForward;
  class TProgressAdapter;

  TWiredParts FParts;
  QMainWindow& FWindow;
  TAppState& FState;
  printing::TfrmMainPaper& FPaper;
  TdtpDocument& FDoc;
  std::unique_ptr<TLayersForward> FLayers;
  std::unique_ptr<TContactForward> FContact;
  std::unique_ptr<TProofingForward> FProofing;
  printing::TPostep* FPostep = nullptr;
  std::unique_ptr<TProgressAdapter> FProgress;
  std::unique_ptr<TCanvasEvents> FEvents;
  std::unique_ptr<TMainCommands> FCommands;
  std::unique_ptr<TClipboardExchange> FClipboard;
  TMainActions* FActions = nullptr;
  QLabel* FPointerPanel = nullptr;
  QLabel* FMessagePanel = nullptr;
  bool FShapeDragRunning = false;
};

}  // namespace vistrel::app
