/*
 * Connects the page view, page tabs, status bar and window drops to the objects that carry out
 * commands, canvas events and clipboard exchange. The constructor builds these in dependency
 * order: progress window and labels, canvas events, commands, clipboard, then actions, with later
 * ones taking references to earlier ones. Panels that are attached afterwards are reached through
 * forwarders whose target can be swapped. Input to the page view and the window passes the event
 * filter first, which turns arrow keys, context menus and drops into calls on those objects and
 * lets other events through.
 */
#include "app/window/MainWiring.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include "app/AppState.h"
#include "app/browser/DesignBrowser.h"
#include "app/dialogs/LangDialogs.h"
#include "app/dialogs/PictureOpenDialog.h"
#include "app/dialogs/Splash.h"
#include "app/files/DesignFiles.h"
#include "app/window/ActionStates.h"
#include "app/window/CanvasEvents.h"
#include "app/window/ClipboardExchange.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainActions.h"
#include "app/window/MainCommands.h"
#include "app/window/TestEvents.h"
#include "docengine/document/dtpDocument.h"
#include "editors/geometry/GeometryFrameRules.h"
#include "editors/pictures/Histogram.h"
#include "editors/text/TextFrameRules.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtControlHost.h"
#include "platform/qt/QtStrings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WebAddress.h"
#include "printing/paper/MainPaper.h"
#include "printing/print/ProgressWindows.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpMemoShape.h"

namespace vistrel::app {
namespace {

using qt::qs;

// A shape dragged out of the page view towards the other page.
constexpr const char* kShapeDragMimeType = "application/x-vistrel-shape-drag";

// How long a released arrow waits for the press of a repeat.
constexpr int kArrowReleaseWaitMs = 120;

// Falls back to index 0 when the lookup throws, so a warning can still be shown while the language
// data is not usable.
int32_t messageLanguage() {
  try {
    return lang::LangWarningIndex();
  } catch (const EVistrelError&) {
    return 0;
  }
}

// A memo inserted, dropped or pasted takes the font chosen last.
void applyNewMemoStyle(TdtpShape& memo) { editors::ApplyNewMemoStyle(dynamic_cast<TdtpPolygonMemo*>(&memo)); }

// Links that are not local files are left out, so web links alone give an empty list. Callers take
// an empty list as "not a file drop" and let the event go on.
std::vector<std::string> localFiles(const QMimeData& data) {
  std::vector<std::string> names;
  if (!data.hasUrls()) return names;
  for (const QUrl& url : data.urls())
    // Whole names, however long.
    if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
  return names;
}

}  // namespace

// The canvas events and the commands keep a reference to this object from construction on, before
// a layers panel is attached. Swapping Target reaches both of them without building either again.
// Target is not null: it starts at None, whose address may be taken before None itself is
// constructed.
class TMainWiring::TLayersForward final : public ILayerRows {
 public:
  ILayerRows* Target = &None;
  TNoLayerRows None;
  int32_t RowCount() const override { return Target->RowCount(); }
  void Rebuild() override { Target->Rebuild(); }
  void SetRow(int32_t index, const TLayerRowState& state) override { Target->SetRow(index, state); }
};

class TMainWiring::TContactForward final : public IContactFrame {
 public:
  IContactFrame* Target = &None;
  TNoContactFrame None;
  bool ShowOver(const std::string& name) override { return Target->ShowOver(name); }
  void Hide() override { Target->Hide(); }
};

class TMainWiring::TProofingForward final : public IProofingSettings {
 public:
  IProofingSettings* Target = &None;
  TNoProofing None;
  bool TabVisible() const override { return Target->TabVisible(); }
  bool Proofing() const override { return Target->Proofing(); }
  int32_t IntentIndex() const override { return Target->IntentIndex(); }
  std::string RgbProfile() const override { return Target->RgbProfile(); }
  std::string CmykProfile() const override { return Target->CmykProfile(); }
  bool BlackPointCompensation() const override { return Target->BlackPointCompensation(); }
};

// Lets the canvas events report progress through an interface while the window and the status
// label stay owned elsewhere. Both must exist before the adapter is made and must outlive it.
class TMainWiring::TProgressAdapter final : public IProgressWindow {
 public:
  TProgressAdapter(printing::TPostep& window, QLabel& status) : FWindow(window), FStatus(status) {}
  bool Showing() const override { return FWindow.isVisible(); }
  void Show() override { FWindow.ShowNow(); }
  void SetLabel(const std::string& text) override { FWindow.SetLabel(text); }
  void SetMaximum(int32_t value) override { FWindow.SetMaximum(value); }
  void SetPosition(int32_t value) override { FWindow.SetPosition(value); }
  void HideAfter(int32_t ms) override {
    FWindow.HideAfter(ms);
    // The last report's text goes with the window, unless something else was said meanwhile.
    QTimer::singleShot(ms, &FStatus, [label = QPointer<QLabel>(&FStatus), text = FStatus.text()] {
      // The text was copied when the wait began and is compared now. If "Saving" was showing then
      // and another message has replaced it since, that message stays. The guarded pointer covers
      // a label that is gone by this time.
      if (label && label->text() == text) label->clear();
    });
  }

 private:
  printing::TPostep& FWindow;
  QLabel& FStatus;
};

// FParts is declared first in the class, so it is filled before the references below are taken
// from it. The forwarders come in the initialiser list because the body hands them to the canvas
// events and commands.
TMainWiring::TMainWiring(TWiredParts parts)
    : QObject(&parts.Window),
      FParts(std::move(parts)),
      FWindow(FParts.Window),
      FState(FParts.State),
      FPaper(FParts.Paper),
      FDoc(FParts.Document),
      FLayers(std::make_unique<TLayersForward>()),
      FContact(std::make_unique<TContactForward>()),
      FProofing(std::make_unique<TProofingForward>()) {
  // The window is the parent of this progress window and of both labels and deletes them, which is
  // why the destructor leaves them alone.
  FPostep = new printing::TPostep(&FWindow);

  FPointerPanel = new QLabel(&FWindow);
  FPointerPanel->setObjectName("PointerPanel");
  FPointerPanel->setMinimumWidth(150);
  FMessagePanel = new QLabel(&FWindow);
  FMessagePanel->setObjectName("MessagePanel");
  FMessagePanel->setMinimumWidth(150);
  FProgress = std::make_unique<TProgressAdapter>(*FPostep, *FMessagePanel);
  FWindow.statusBar()->addWidget(FPointerPanel);
  // The stretch of 1 gives the message panel the spare width, while the pointer panel keeps to the
  // size it needs.
  FWindow.statusBar()->addWidget(FMessagePanel, 1);

  TCanvasHost events;
  events.SetStatusText = [this](const std::string& text) { SetStatusText(text); };
  events.SetPointerText = [this](const std::string& text) { FPointerPanel->setText(qs(text)); };
  // The zero timer opens the dialog after the current event handler has returned, so no modal loop
  // runs inside it. The message is captured by value because the caller's string may be gone by
  // then.
  events.Warn = [this](const std::string& message) {
    QTimer::singleShot(0, &FWindow, [message] { LangMessageDlg(message, mtWarning, mbOKOnly, 0, messageLanguage()); });
  };
  events.ChooseSnapPicture = [this](const std::string& folder) {
    TOpenImageEnDialog dialog(&FWindow);
    dialog.SetInitialDir(folder);
    dialog.SetAutoSetFilter(false);
    dialog.SetFilter(BackgroundPictureFilter());
    dialog.SetShowAVI(false);
    // An empty string stands for a cancelled dialog; the other picture and calendar choosers here
    // do the same for pictures.
    return dialog.Execute() ? dialog.GetFileName() : std::string();
  };
  events.OpenDesign = [this](const std::string& fileName) {
    // After the drop has finished: the save question is a dialog of its own.
    QTimer::singleShot(0, &FWindow, [this, fileName] { FParts.OpenForwardedFile(fileName); });
  };
  // FCommands is still empty at this point. The lambda reads the member when it is called, so this
  // callback must not run before the constructor has made the commands.
  events.DeleteShapes = [this] { FCommands->acShapeDeleteExecute(); };
  events.ApplyNewMemoStyle = applyNewMemoStyle;
  events.SideCaption = [] { return lang::LangConstant("Page1.Caption"); };
  const QString point = QLocale().decimalPoint();
  // Takes the first character of the locale's decimal point, for example ',' under a German
  // locale, and '.' when the locale gives none.
  events.DecimalSeparator = point.isEmpty() ? '.' : point.at(0).toLatin1();
  FEvents = std::make_unique<TCanvasEvents>(FDoc, FState, *this, *FLayers, *FContact, *FProofing, FProgress.get(),
                                            std::move(events));
  // The paper options are read from the paper window at each call, so a changed check box counts
  // at once. These callbacks are set before Connect, so they are in place when document events
  // start to arrive.
  FEvents->ShowBleed = [this] { return FPaper.sCheckBox4; };
  FEvents->TentCard = [this] { return FPaper.stentcard1; };
  FEvents->RoundedCorners = [this] { return FPaper.snaroza1; };
  FEvents->Connect();

  TCommandHost host;
  host.ConfirmDelete = [](const std::string& question) {
    return LangMessageDlg(question, mtConfirmation, mbYesNoCancel, 0, messageLanguage());
  };
  host.ChoosePicture = [this](const std::string& folder, const std::string& filter) {
    TOpenImageEnDialog dialog(&FWindow);
    dialog.SetInitialDir(folder);
    dialog.SetShowAVI(false);
    // An empty filter leaves the choice of file types to the dialog; otherwise the caller's filter
    // replaces the automatic one.
    dialog.SetAutoSetFilter(filter.empty());
    if (!filter.empty()) dialog.SetFilter(filter);
    try {
      // The dialog's language number is stored as text in the language file. When it is not a
      // number or is out of range, stoi throws and the dialog keeps the language it has.
      dialog.SetMsgLanguage(std::stoi(lang::LangConstant("effectsdialog")));
    } catch (const std::exception&) {
    }
    return dialog.Execute() ? dialog.GetFileName() : std::string();
  };
  host.ChooseCalendar = [this] {
    // The mode has to be set before the browser opens. It is not put back afterwards, so other
    // users of the browser set their own mode first.
    FState.BrowserMode = "loadcal";
    return ChooseDesignInBrowser();
  };
  host.OpenAddress = [](const std::string& address) {
    const QString text = qs(address);
    // A web address is parsed as a URL. Anything else is taken as a path on disk, so that
    // characters such as '#' or '%' in a file name are not read as URL syntax.
    QDesktopServices::openUrl(rtl::IsWebAddress(address) ? QUrl(text) : QUrl::fromLocalFile(text));
  };
  host.ShowHistogram = [this](TdtpShape& shape) { editors::OpenHistogram(shape, &FWindow); };
  host.ShowAbout = [] { Tspls::Execute(kAboutHeight); };
  host.CloseWindow = [this] { FWindow.close(); };
  host.SetStatusText = [this](const std::string& text) { SetStatusText(text); };
  host.Warn = [this](const std::string& message) {
    QTimer::singleShot(0, &FWindow, [message] { LangMessageDlg(message, mtWarning, mbOKOnly, 0, messageLanguage()); });
  };
  host.ApplyPageSize = [this] { FPaper.ApplyPageSize(); };
  host.PageChanged = [this] { FParts.BuildPageTabs(); };
  // Goes through the paper window's own click handlers, so a unit chosen from a command takes the
  // same path as one chosen there. Units other than inch and millimetre end in the third handler.
  host.ChooseUnit = [this](TRulerUnit unit) {
    if (unit == TRulerUnit::ruInch)
      FPaper.sRadioButton1Click();
    else if (unit == TRulerUnit::ruMilli)
      FPaper.sRadioButton2Click();
    else
      FPaper.sRadioButton3Click();
  };
  host.ReadDesign = [](TdtpDocument& doc, const std::string& fileName) { ReadDesignFile(doc, fileName); };
  // New shapes take the style chosen last in the text and polygon frames.
  host.ApplyNewTextStyle = [](TdtpShape& shape) {
    editors::ApplyNewTextStyle(dynamic_cast<TdtpTextBaseShape*>(&shape));
  };
  host.ApplyNewMemoStyle = applyNewMemoStyle;
  host.ApplyNewPolygonStyle = [](TdtpShape& shape) {
    editors::ApplyNewPolygonStyle(dynamic_cast<TdtpPolygonShape*>(&shape));
  };
  host.HelpFile = FState.AppFolder + "help/vistrel.html";
  // The commands keep working through the canvas events made above, and the clipboard does too, so
  // both must come after FEvents and go before it.
  FCommands = std::make_unique<TMainCommands>(FDoc, FState, *this, *FLayers, *FEvents, std::move(host));
  FClipboard = std::make_unique<TClipboardExchange>(FDoc, *FEvents, *this,
                                                    [this](const std::string& text) { SetStatusText(text); });

  qt::TQtControlHost& view = FParts.PageView;
  // Takes the commands and the clipboard by reference, so it is made last and deleted first.
  FActions = new TMainActions(FWindow, FDoc, *FCommands, *FClipboard, FParts.FileMenu, view);

  // A page tab runs the same steps as Front and Back; dragging a shape over a tab turns to it.
  QTabBar& tabs = FParts.PageTabs;
  // Drops whatever was connected to this signal before. Otherwise a tab change would run the
  // earlier handler as well as GoToPage.
  QObject::disconnect(&tabs, &QTabBar::currentChanged, nullptr, nullptr);
  connect(&tabs, &QTabBar::currentChanged, this, [this](int index) {
    FCommands->GoToPage(index);
    // The page's keys (Ctrl+V among them) work on the side just chosen.
    FParts.PageView.setFocus(Qt::TabFocusReason);
  });
  tabs.setFocusPolicy(Qt::NoFocus);
  // Hovering over a tab during a drag changes the current tab, which runs GoToPage in the middle
  // of the drag. That is how a shape can be dropped on the other page.
  tabs.setChangeCurrentOnDrag(true);
  tabs.setAcceptDrops(true);

  view.setAcceptDrops(true);
  // An installed filter sees the view's events before the view does. The window needs its own
  // filter for files dropped outside the page view.
  view.installEventFilter(this);
  FWindow.setAcceptDrops(true);
  FWindow.installEventFilter(this);
  // DocumentStartDrag comes first because startShapeDrag asks the canvas events whether a drag is
  // on. With this object as the timer's context, a pending start is dropped if the wiring is
  // destroyed.
  FDoc.OnStartDrag = [this](TdtpDocument*) {
    FEvents->DocumentStartDrag();
    // Out of the kit's mouse handler: the drag runs a loop of its own.
    QTimer::singleShot(0, this, [this] { startShapeDrag(); });
  };
}

// First the callers go (actions, the document's drag callback, both event filters), then the
// objects they call. The callback and filters point at this object, so nothing may reach it
// through them once the teardown goes on. The canvas events are released last because the
// clipboard and commands refer to them.
TMainWiring::~TMainWiring() {
  delete FActions;
  FDoc.OnStartDrag = nullptr;
  FParts.PageView.removeEventFilter(this);
  FWindow.removeEventFilter(this);
  FClipboard.reset();
  FCommands.reset();
  FEvents.reset();
}

// Null puts the built-in empty target back, so a panel must be detached this way before it is
// destroyed. The same holds for the two setters below.
void TMainWiring::SetLayerRows(ILayerRows* rows) { FLayers->Target = rows ? rows : &FLayers->None; }
void TMainWiring::SetContactFrame(IContactFrame* frame) { FContact->Target = frame ? frame : &FContact->None; }
void TMainWiring::SetProofing(IProofingSettings* proofing) {
  FProofing->Target = proofing ? proofing : &FProofing->None;
}

void TMainWiring::ApplyStates(const TActionStates& states) { FActions->ApplyStates(states); }

void TMainWiring::Retranslate() { FActions->Retranslate(); }

void TMainWiring::SetStatusText(const std::string& text) {
  FMessagePanel->setText(qs(text));
  // Painted now; running the whole event queue here would let other commands start inside
  // the one that reports.
  FMessagePanel->repaint();
}

void TMainWiring::EndProgress() {
  FPostep->hide();
  FMessagePanel->clear();
}

void TMainWiring::RequestRebind() { FParts.Frames.RequestRebind(); }
void TMainWiring::UpdateActions() { FParts.UpdateActions(); }
void TMainWiring::RefreshWindow() { FParts.RefreshWindow(); }
void TMainWiring::ShowShapeTab() { FParts.EditPanel.setCurrentWidget(&FParts.ShapeTab); }
// Answers false until the window has set LayersTabShowing.
bool TMainWiring::LayersTabActive() const { return LayersTabShowing && LayersTabShowing(); }

bool TMainWiring::DropOnWindow(const QMimeData& data, const QPoint& windowPos) {
  const std::vector<std::string> names = localFiles(data);
  if (names.empty()) return false;
  qt::TQtControlHost& view = FParts.PageView;
  // Changes window coordinates to the page view's own. Files dropped outside the view, or while it
  // is hidden, are still passed on, with the point marked as not inside.
  const QPoint at = view.mapFrom(&FWindow, windowPos);
  const bool inside = view.isVisible() && view.rect().contains(at);
  FEvents->DropFiles(names, at.x(), at.y(), inside);
  return true;
}

void TMainWiring::ReportPagePlace() {
  TdtpPage* page = FDoc.GetCurrentPage();
  if (!page) return;
  const TFloatPoint a = FDoc.DocToScreen({page->GetDocLeft(), page->GetDocTop()});
  const TFloatPoint b = FDoc.DocToScreen({page->GetDocRight(), page->GetDocBottom()});
  const QPoint origin = FParts.PageView.mapToGlobal(QPoint(0, 0));
  // The size is rounded from the difference, not from the rounded corners. With a.X 10.4, b.X
  // 110.6 and the view at 100, the line reports left 110 and width 100; subtracting rounded
  // corners would give 101.
  ReportTestEvent(rtl::Format("page %d %d %d %d", origin.x() + int(std::lround(a.X)), origin.y() + int(std::lround(a.Y)),
                              int(std::lround(b.X - a.X)), int(std::lround(b.Y - a.Y))));
}

void TMainWiring::startShapeDrag() {
  // This runs from a timer, so the drag may have ended since it was asked for. The flag keeps a
  // second drag from starting inside the loop of the first.
  if (FShapeDragRunning || !FEvents->Dragging()) return;
  FShapeDragRunning = true;
  // The drag below runs an event loop in which the window, and this object with it, can be
  // destroyed. The guarded pointer is checked before any member is touched again.
  const QPointer<TMainWiring> self(this);
  auto* drag = new QDrag(&FParts.PageView);
  auto* data = new QMimeData;
  // The format name is what the event filter looks at to know a drag as the program's own; the
  // page index is just its content.
  data->setData(kShapeDragMimeType, QByteArray::number(FDoc.GetCurrentPageIndex()));
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  if (!self) return;
  FShapeDragRunning = false;
  // Runs after a completed drop as well as after an abandoned one, so the canvas events do not
  // stay in the dragging state.
  FEvents->CancelDrag();
  // The release went to the drag: the page view's own drag of the outlines ends without moving.
  FDoc.SetState(vsNone);
  FDoc.Invalidate();
  FParts.RefreshWindow();
}

// Returning true ends an event here; a break passes it to the base class and then on to the
// watched widget. Events that belong to the page view are checked against it, as the window is
// watched too.
bool TMainWiring::eventFilter(QObject* watched, QEvent* event) {
  qt::TQtControlHost& view = FParts.PageView;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::FocusOut:
      // Before the kit sees the click: a held arrow's undo group is closed properly.
      if (watched == &view) FEvents->EndNudge();
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (watched == &view) {
        auto* key = static_cast<QKeyEvent*>(event);
        vcl::TKey code = qt::VirtualKeyFromQt(key->key(), key->modifiers());
        // The four arrow codes follow one another, 37 to 40 for left, up, right and down, so a
        // range test covers them.
        const bool arrow = code >= vcl::VK_LEFT && code <= vcl::VK_DOWN;
        // Arrows nudge the selection before the kit sees them (it would drop a selection that
        // holds an immovable shape); a text edited in place keeps them for its caret.
        if (!arrow || FDoc.GetState() == vsEdit || !view.isEnabled()) break;
        if (event->type() == QEvent::KeyRelease) {
          // Releases made by key repeat are swallowed without being reported, so a held arrow does
          // not look let go.
          if (key->isAutoRepeat()) return true;
          const uint64_t time = key->timestamp();
          // The release is noted with its timestamp and looked at again after the wait. One
          // stamped 5000 is checked about 120 ms later with the same 5000, which tells the canvas
          // events which release is meant. A zero timestamp starts no wait.
          FEvents->ArrowReleasedAt(time);
          // A repeat's press follows at once; a real release ends the one step of the hold.
          if (time != 0) QTimer::singleShot(kArrowReleaseWaitMs, this, [this, time] { FEvents->ReleaseWaitOver(time); });
          return true;
        }
        // The press is reported even with nothing selected, as it may answer a waiting release.
        // Without a selection the key then goes on to the view.
        FEvents->ArrowPressedAt(key->timestamp());
        if (FDoc.GetSelectionCount() == 0) break;
        FEvents->DocumentKeyDown(code, qt::ShiftStateFromQt(key->modifiers(), Qt::NoButton));
        return true;
      }
      break;
    case QEvent::ContextMenu:
      if (watched == &view) {
        FActions->ShowPopupEdit(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
      }
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // A drag enter event derives from the drag move event in Qt, so one cast serves both cases.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      const QMimeData* data = drag->mimeData();
      // The program's own shape drag is tested before files. It is accepted over the page view
      // alone and refused over the rest of the window, and the event ends here either way.
      if (data->hasFormat(kShapeDragMimeType)) {
        vcl::TCursor cursor = 0;
        const bool ctrl = drag->modifiers() & Qt::ControlModifier;
        if (watched == &view && FEvents->DocumentDragOver(ctrl, cursor)) {
          // Ctrl is read on each move, so pressing or releasing it during the drag switches
          // between copy and move.
          drag->setDropAction(ctrl ? Qt::CopyAction : Qt::MoveAction);
          drag->accept();
        } else {
          drag->ignore();
        }
        return true;
      }
      if (!localFiles(*data).empty()) {
        // Always offered as a copy, so the program the files come from has no reason to remove
        // them.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
      }
      break;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QMimeData* data = drop->mimeData();
      if (data->hasFormat(kShapeDragMimeType)) {
        // A shape let go outside the page view is taken without calling the canvas events, so
        // nothing is moved or copied.
        if (watched == &view) FEvents->DocumentDragDrop(drop->modifiers() & Qt::ControlModifier);
        drop->acceptProposedAction();
        return true;
      }
      auto* widget = static_cast<QWidget*>(watched);
      // The drop position is relative to the widget that got the event, while DropOnWindow expects
      // window coordinates. A point 5,5 in a view placed at 200,80 becomes 205,85.
      const QPoint windowPos = widget == &FWindow ? drop->position().toPoint()
                                                  : widget->mapTo(&FWindow, drop->position().toPoint());
      if (DropOnWindow(*data, windowPos)) {
        ReportInserted("dropped", FDoc);
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vistrel::app
