/*
 * Turns document events into updates of the window's frames, layer rows, status line and progress
 * display, and carries out arrow-key nudges, page-to-page drags and file drops. Connect hands the
 * document handlers that capture this object, and the destructor takes them back. A nudge spans
 * several events: the first arrow press opens an undo group, and a release, judged by its time
 * stamp, closes it. A drag likewise lives in fields from DocumentStartDrag until the drop or
 * CancelDrag. Dropped pictures and texts end in DocumentShapeInsertClosed, the same route as
 * shapes whose insertion the document reports.
 */
#include "app/window/CanvasEvents.h"

#include <cmath>

#include "app/AppState.h"
#include "app/files/DesignFiles.h"
#include "docengine/model/dtpPage.h"
#include "platform/imaging/ImageIO.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/DecimalRound.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sheets/Sheets.h"
#include "platform/vcl/Canvas.h"
#include "shapes/dtpAppServices.h"
#include "shapes/effects/dtpCMYKEffect.h"
#include "shapes/metafile/dtpExposedMetafile.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/text/dtpPolygonText.h"

namespace vistrel::app {
namespace {

constexpr vcl::TCursor kCopyCursor = 101;
constexpr vcl::TCursor kMoveCursor = 102;

// Relies on the four arrow codes being consecutive: left, up, right, down.
bool isArrow(vcl::TKey key) { return key >= vcl::VK_LEFT && key <= vcl::VK_DOWN; }

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t roundPx(double v) { return static_cast<int32_t>(std::lround(v)); }

// g x (v / g to the nearest whole number, halves to even).
float snapped(float v, float g) {
  // With g = 5, 12.5 is 2.5 steps and goes to 10, while 17.5 is 3.5 steps and goes to 20. g must
  // not be 0; snapSelection checks that.
  return static_cast<float>(g * static_cast<double>(rtl::DecimalRound(static_cast<long double>(v) / g, 0)));
}

// The dot stays in the result, so callers compare with ".txt" and the like.
std::string lowerExt(const std::string& name) { return rtl::LowerCase(rtl::ExtractFileExt(name)); }

// Whether the picture layer recognises the file as a picture, by content or by its name.
bool isPictureFile(const std::string& name) {
  // Metafiles are accepted by name and existence alone; their content is not examined here.
  if (IsMetafileName(name)) return rtl::FileExists(name);
  try {
    rtl::TFileStream file(name, rtl::fmOpenRead);
    if (imaging::FindStreamFormat(file) != imaging::TIOFileType::ioUnknown) return true;
    // Some camera raw files have no signature: LibRaw knows them by their size and make.
    return file.GetSize() > 0 && imaging::FileTypeFromExtension(name) == imaging::TIOFileType::ioRAW;
  } catch (const EVistrelError&) {
    // A file that cannot be opened or read counts as no picture, so DropFiles goes on to its other
    // kinds.
    return false;
  }
  return false;
}

}  // namespace

bool IsMetafileName(const std::string& fileName) {
  const std::string ext = rtl::UpperCase(rtl::ExtractFileExt(fileName));
  return ext == ".WMF" || ext == ".EMF";
}

// The shape gets the picture's natural size at dpi, whatever w and h are; those two only go to the
// loader. The result is nullptr when the picture has no area, and a failed load leaves as an
// exception.
std::unique_ptr<TdtpShape> LoadCropPicture(const std::string& fileName, float w, float h, float dpi) {
  auto crop = std::make_unique<TdtpCropBitmap>();
  crop->SetPreserveAspect(true);
  crop->LoadPictureFile(fileName, w, h, dpi);
  gr32::TRect whole;
  {
    // The image is touched only while this access object lives; its bounds are copied out for use
    // after the block.
    TdtpResourceAccess access(*crop->GetImage());
    if (const gr32::TBitmap32* bitmap = crop->GetImage()->GetBitmap()) whole = bitmap->GetClipRect();
  }
  if (whole.IsEmpty()) return nullptr;
  crop->SetCropRect(whole);
  // Pixels per millimetre: at 300 dpi this is about 11.81, so a picture 1181 pixels wide becomes
  // about 100 mm.
  const double dpm = dpi / 25.4;
  crop->SetDocWidthHeight(static_cast<float>(whole.Width() / dpm), static_cast<float>(whole.Height() / dpm));
  crop->FixAspectRatio();
  crop->SetPreserveAspect(true);
  return crop;
}

// Pure arithmetic, separate from the painting. For a page of 1000 pixels and 100 mm, s is 10
// pixels per mm; a 3 mm bleed then gives an inset of 30, a pen of 1 and a corner of 60.
TForegroundGeometry ForegroundGeometryFor(const gr32::TRect& page, float pageWidthMm, float bleedMm, bool showBleed,
                                          bool rounded, bool tentCard) {
  TForegroundGeometry g;
  // A page without width has no scale; the default geometry has neither Bleed nor Fold set, so
  // nothing is painted.
  if (pageWidthMm <= 0) return g;
  const double s = double(page.Right - page.Left) / pageWidthMm;
  if (showBleed && bleedMm > 0) {
    g.Bleed = true;
    g.Rounded = rounded;
    g.BleedPen = roundPx(s * 0.1);
    const int32_t inset = roundPx(s * bleedMm);
    g.BleedRect = gr32::TRect{page.Left + inset, page.Top + inset, page.Right - inset, page.Bottom - inset};
    // This is the corner's diameter, 6 mm on the page; the painter halves it into radii.
    if (rounded) g.Corner = roundPx(s * 6);
  }
  if (tentCard) {
    g.Fold = true;
    // Beside a bleed frame the fold line takes the same width as the frame, otherwise 0.
    g.FoldPen = g.Bleed ? roundPx(s * 0.1) : 0;
    const int32_t y = page.Top + roundPx((page.Bottom - page.Top) / 2.0);
    g.FoldFrom = gr32::TPoint{page.Left, y};
    g.FoldTo = gr32::TPoint{page.Right, y};
  }
  return g;
}

// Reads at most kDroppedTextLimit bytes and sets cut when the file holds more. Failures to open or
// read leave as exceptions, which DropFiles turns into a status text.
std::string ReadDroppedText(const std::string& fileName, bool& cut) {
  rtl::TFileStream file(fileName, rtl::fmOpenRead);
  const int64_t size = file.GetSize();
  cut = size > kDroppedTextLimit;
  std::string bytes(static_cast<size_t>(cut ? kDroppedTextLimit : size), '\0');
  if (!bytes.empty()) file.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (cut) {
    // A UTF-8 character cut in two at the limit would turn the whole text into Windows-1250.
    size_t end = bytes.size();
    // Steps back over continuation bytes, those of the form 10xxxxxx, to reach the byte that
    // starts the last character.
    size_t back = 0;
    while (back < 4 && end > 0 && (static_cast<unsigned char>(bytes[end - 1]) & 0xC0) == 0x80) --end, ++back;
    // If the text ends in E2 82, the first two of a character's three bytes, back stops at E2 and
    // both bytes go. A last character that is whole leaves the text valid, and nothing is removed.
    // The validity test comes last because it has to look at the whole text.
    if (end > 0 && static_cast<unsigned char>(bytes[end - 1]) >= 0xC0 && !sheets::IsValidUtf8(bytes))
      bytes.resize(end - 1);
  }
  return sheets::DecodeText(bytes);
}

// Everything but progress and host is held by reference and must outlive this object. progress may
// be nullptr. The document calls nothing here until Connect.
TCanvasEvents::TCanvasEvents(TdtpDocument& doc, TAppState& state, IMainFrames& frames, ILayerRows& layers,
                             IContactFrame& contact, IProofingSettings& proofing, IProgressWindow* progress,
                             TCanvasHost host)
    : FDoc(doc),
      FState(state),
      FFrames(frames),
      FLayers(layers),
      FContact(contact),
      FProofing(proofing),
      FProgress(progress),
      FHost(std::move(host)) {}

TCanvasEvents::~TCanvasEvents() {
  // Gives the document its undo group and key input back. closeNudge is used instead of EndNudge,
  // so the frames are not called during destruction.
  if (FNudging) closeNudge();
  // Handlers are removed only if Connect set them. The list has to match the one in Connect, since
  // a handler left behind would call into a destroyed object.
  if (!FConnected) return;
  FDoc.OnSelectionChanged = nullptr;
  FDoc.OnFocusShape = nullptr;
  FDoc.OnShapeChanged = nullptr;
  FDoc.OnDocumentChanged = nullptr;
  FDoc.OnShapeEditClosed = nullptr;
  FDoc.OnShapeInsertClosed = nullptr;
  FDoc.OnShapeLoadAdditionalInfo = nullptr;
  FDoc.OnPaintForeground = nullptr;
  FDoc.OnProgress = nullptr;
  FDoc.OnEditRefused = nullptr;
  FDoc.OnStartDrag = nullptr;
  FDoc.OnKeyDown = nullptr;
  FDoc.OnKeyUp = nullptr;
  FDoc.OnMouseMove = nullptr;
}

// Replaces whatever handlers the document had. DocumentDragOver, DocumentDragDrop, DropFiles and
// the arrow timing methods are not among them and need a direct caller.
void TCanvasEvents::Connect() {
  FConnected = true;
  FDoc.OnDocumentChanged = [this](TdtpDocument*) { DocumentChanged(); };
  FDoc.OnSelectionChanged = [this](TdtpDocument*) { DocumentSelectionChanged(); };
  FDoc.OnFocusShape = [this](TdtpDocument*, TdtpShape* shape) { DocumentFocusShape(shape); };
  FDoc.OnShapeChanged = [this](TdtpDocument*, TdtpShape* shape) { DocumentShapeChanged(shape); };
  FDoc.OnShapeEditClosed = [this](TdtpDocument*, TdtpShape*) { DocumentShapeEditClosed(); };
  FDoc.OnShapeInsertClosed = [this](TdtpDocument*, TdtpShape* shape) { DocumentShapeInsertClosed(shape); };
  FDoc.OnShapeLoadAdditionalInfo = [this](TdtpDocument*, TdtpShape* shape, xml::TXmlNode*) {
    DocumentShapeLoadAdditionalInfo(shape);
  };
  FDoc.OnPaintForeground = [this](TdtpDocument*, vcl::TCanvas& canvas, const TDeviceContext&, const TRect& page) {
    DocumentPaintForeground(canvas, page);
  };
  FDoc.OnProgress = [this](TdtpDocument*, TdtpProgressType type, int32_t count, int32_t total, float percent) {
    DocumentProgress(type, count, total, percent);
  };
  FDoc.OnEditRefused = [this](TdtpDocument*, TdtpShape*, float extentMm) {
    // The frame that gave the edit shows the shape's own text again.
    FFrames.RequestRebind();
    if (FHost.Warn)
      FHost.Warn(lang::LangFormat("shapeTooLarge", {int64_t(std::lround(extentMm)), int64_t(cMaxStoredShapeMm)}));
  };
  FDoc.OnStartDrag = [this](TdtpDocument*) { DocumentStartDrag(); };
  FDoc.OnKeyDown = [this](vcl::TControl*, vcl::TKey& key, vcl::TShiftState shift) { DocumentKeyDown(key, shift); };
  FDoc.OnKeyUp = [this](vcl::TControl*, vcl::TKey&, vcl::TShiftState) { DocumentKeyUp(); };
  FDoc.OnMouseMove = [this](vcl::TControl*, vcl::TShiftState, int32_t x, int32_t y) { DocumentMouseMove(x, y); };
}

// An empty text clears the line. The callback is optional, like the other FHost callbacks, which
// are tested before use.
void TCanvasEvents::status(const std::string& text) {
  if (FHost.SetStatusText) FHost.SetStatusText(text);
}

void TCanvasEvents::DocumentChanged() {
  // The application state decides whether this handler may run now; when it says no, the event is
  // dropped and not made up for later.
  if (!FState.MainHandlerRuns(TMainHandler::mhDocumentChanged)) return;
  FFrames.RequestRebind();
  FFrames.UpdateActions();
}

void TCanvasEvents::DocumentSelectionChanged() {
  // Rows are rebuilt only when their number no longer matches the shapes; a mere change of
  // selection keeps them.
  if (FFrames.LayersTabActive() && FDoc.GetShapeCount() != FLayers.RowCount()) FLayers.Rebuild();
  const int32_t n = FDoc.GetShapeCount();
  if (n > 0) {
    TdtpShape* top = FDoc.GetShapes(n - 1);
    if (top && top->GetSelected() && FDoc.GetFocusedShape() != top) {
      // Moving the focus to the selected top shape is a side effect of selecting, so it runs with
      // undo disabled.
      TdtpDocument::TDisableUndoGuard quiet(FDoc);
      FDoc.SetFocusedShape(top);
    }
  }
  FFrames.RequestRebind();
  FFrames.UpdateActions();
}

void TCanvasEvents::DocumentFocusShape(TdtpShape* shape) {
  // No focused shape, or one focused while the page size is being applied, leads to the plain
  // shape tab without the contact frame.
  if (!shape || FState.ApplyingPageSize) {
    FContact.Hide();
    FFrames.ShowShapeTab();
  } else {
    // An open layers tab stays open when another shape gets the focus, except during an insertion,
    // which brings up the shape tab.
    if (!FFrames.LayersTabActive() || FState.InsertingShape) {
      FFrames.ShowShapeTab();
    } else {
      // Bounded by both counts, since the rows may lag behind the document's shapes.
      for (int32_t i = 0; i < FDoc.GetShapeCount() && i < FLayers.RowCount(); ++i) {
        const TdtpShape* row = FDoc.GetShapes(i);
        TLayerRowState state;
        state.Selected = row == shape;
        state.Visible = row->GetVisible();
        // The row shows the opposite of the shape's permissions: Locked means it cannot be
        // selected, Outlined that it cannot be moved.
        state.Locked = !row->GetAllowSelect();
        state.Outlined = !row->GetAllowMove();
        FLayers.SetRow(i, state);
      }
    }
    // A calendar text also uses Tag (for its month): only an edit of the shape's name shows it.
    if (!(shape->InheritsFrom("TdtpPolygonText") && shape->GetTag() == 1 && FContact.ShowOver(shape->GetName())))
      FContact.Hide();
  }
  // Valid for one focus change only; left set, it would pull the user off the layers tab at the
  // next one.
  FState.InsertingShape = false;
  FFrames.RequestRebind();
  FFrames.UpdateActions();
}

void TCanvasEvents::snapSelection() {
  const float g = FDoc.GetDefaultGridSize();
  // snapped divides by the grid size, so a size of zero must not get through.
  if (g <= 0) return;
  for (int32_t i = 0; TdtpShape* shape = FDoc.GetSelection(i); ++i) {
    // Texts snap by the edge they are aligned to, left or right. With another alignment only the
    // top goes to the grid and the horizontal position stays.
    if (auto* text = dynamic_cast<TdtpTextBaseShape*>(shape)) {
      if (text->GetAlignment() == taLeftJustify)
        text->SetLeft(snapped(text->GetLeft(), g));
      else if (text->GetAlignment() == taRightJustify)
        text->SetRight(snapped(text->GetRight(), g));
      text->SetTop(snapped(text->GetTop(), g));
      continue;
    }
    shape->SetDocTop(snapped(shape->GetDocTop(), g));
    shape->SetDocLeft(snapped(shape->GetDocLeft(), g));
    // Bitmap shapes are placed by their top left corner only, as snapping the far edges too could
    // distort the picture. For other shapes the far edges are read after the near ones were set,
    // so they start from the new position.
    if (!shape->InheritsFrom("TdtpBitmapShape")) {
      shape->SetDocBottom(snapped(shape->GetDocBottom(), g));
      shape->SetDocRight(snapped(shape->GetDocRight(), g));
    }
  }
}

void TCanvasEvents::DocumentShapeChanged(TdtpShape*) {
  if (!FState.MainHandlerRuns(TMainHandler::mhDocumentShapeChanged)) return;
  // Snapping changes the shapes again, which fires this event from inside itself.
  if (FSnapping) return;
  FSnapping = true;
  try {
    if (FDoc.GetSelectionCount() > 0 && FDoc.GetSnapToGrid()) snapSelection();
    {
      // The handle colour only serves visibility against the page and must not become an undo
      // step. Without a page, white is assumed.
      TdtpDocument::TDisableUndoGuard quiet(FDoc);
      TdtpPage* page = FDoc.GetCurrentPage();
      const vcl::TColor pageColor = page ? page->GetPageColor() : 0xFFFFFF;
      for (int32_t i = 0; TdtpShape* shape = FDoc.GetSelection(i); ++i)
        shape->SetBHandleEdgeColor(HandleEdgeColorFor(*shape, pageColor));
    }
  } catch (...) {
    // Reset before the exception goes on; otherwise each later change would be taken for a nested
    // one and ignored.
    FSnapping = false;
    throw;
  }
  FSnapping = false;
  // While an arrow is held with several shapes selected, each moved shape would refresh the
  // window. EndNudge does it once at the release.
  if (FArrowDown && FDoc.GetSelectionCount() != 1) return;
  FFrames.UpdateActions();
  FFrames.RequestRebind();
}

void TCanvasEvents::DocumentShapeEditClosed() { status(""); }

void TCanvasEvents::DocumentShapeInsertClosed(TdtpShape* shape) {
  // An insertion that ended without a shape only clears the status line.
  if (!shape) {
    status("");
    return;
  }
  FDoc.SetFocusedShape(shape);
  // The shape may be selected already, for instance by getting the focus, and must not be added
  // twice.
  if (!shape->GetSelected()) FDoc.AddToSelection(shape);
  {
    // The proofing effect and the handle colour are set with undo disabled, so they add no steps
    // of their own to the insertion.
    TdtpDocument::TDisableUndoGuard quiet(FDoc);
    const int32_t n = FDoc.GetShapeCount();
    if (FProofing.TabVisible() && FProofing.Proofing() && n > 0) {
      // A "tlo" shape is looked up at the bottom, index 0; any other new shape is expected on top,
      // at n - 1.
      TdtpShape* target = FDoc.GetShapes(shape->GetName() == "tlo" ? 0 : n - 1);
      if (auto* effects = dynamic_cast<TdtpEffectShape*>(target)) {
        auto* cmyk = static_cast<TdtpCMYKEffect*>(effects->EffectAddIfRoom(std::make_unique<TdtpCMYKEffect>()));
        // nullptr means the shape had no room for another effect; it then stays as inserted,
        // without proofing.
        if (cmyk) {
          cmyk->SetIntentProfile(rtl::IntToStr(FProofing.IntentIndex()));
          cmyk->SetSrcProfile(FProofing.RgbProfile());
          cmyk->SetDestProfile(FProofing.CmykProfile());
          cmyk->SetBlackComp(FProofing.BlackPointCompensation());
          cmyk->SetEnabled(FProofing.Proofing());
        }
      }
    }
    TdtpPage* page = FDoc.GetCurrentPage();
    shape->SetBHandleEdgeColor(HandleEdgeColorFor(*shape, page ? page->GetPageColor() : 0xFFFFFF));
  }
  FFrames.RefreshWindow();
}

void TCanvasEvents::DocumentShapeLoadAdditionalInfo(TdtpShape* shape) {
  // Compares the exact class, so shapes of a class derived from TdtpSnapBitmap do not get the
  // double-click handler.
  if (!shape || shape->ClassType() != TdtpSnapBitmap::StaticClass()) return;
  shape->OnDblClick = [this](TdtpShape* sender) { SnapBitmapDblClick(sender); };
}

void TCanvasEvents::SnapBitmapDblClick(TdtpShape* shape) {
  if (!FHost.ChooseSnapPicture) return;
  const std::string file = FHost.ChooseSnapPicture(FState.BackgroundsFolder);
  auto* snap = dynamic_cast<TdtpSnapBitmap*>(shape);
  // An empty name means no picture was chosen, and the present one stays.
  if (file.empty() || !snap) return;
  snap->LoadPictureFile(file, FDoc.GetPageWidth(), FDoc.GetPageHeight(),
                        PictureLoadDpi(&FDoc, FState.ImageDpiDivisor));
}

// --- Nudging ----------------------------------------------------------------------------------

void TCanvasEvents::DocumentKeyDown(vcl::TKey& key, vcl::TShiftState shift) {
  // Deleting is left to the host and opens no nudge group.
  if (key == vcl::VK_DELETE && FDoc.GetSelectionCount() > 0) {
    if (FHost.DeleteShapes) FHost.DeleteShapes();
    return;
  }
  // A text edited in place moves its caret.
  if (!isArrow(key) || FDoc.GetSelectionCount() == 0 || FDoc.GetState() == vsEdit) return;
  // Something (a click inside the kit) cleared the flag under a group of ours: close it first.
  if (FNudging && !FDoc.GetIsUndoing()) closeNudge();
  // The first press opens one undo group and the repeats of a held key join it, so the whole
  // movement is undone in one step. The kit's own key input is off until closeNudge.
  if (!FNudging) {
    FDoc.SetAllowKeyInput(false);
    FDoc.BeginUndo();
    FDoc.SetIsUndoing(true);
    FNudging = true;
  }
  FArrowDown = true;
  TdtpShape* focused = FDoc.GetFocusedShape();
  // The background stays where it is. The group is open by now and is closed by the release as
  // usual.
  if (focused && focused->GetName() == "tlo") return;
  const vcl::TShiftState modifiers = shift & (vcl::ssShift | vcl::ssCtrl | vcl::ssAlt);
  // With snapping on, the step is a whole grid size, since a smaller one could be rounded back to
  // the old place. Otherwise Shift alone gives 1 mm and any other combination 0.1 mm, Ctrl+Shift
  // included. The mask above drops other state bits that would spoil the comparison.
  const float step = FDoc.GetSnapToGrid() ? FDoc.GetDefaultGridSize() : modifiers == vcl::ssShift ? 1.0f : 0.1f;
  // Collected before the first move, so that nothing a move sets off can change which shapes this
  // press moves.
  std::vector<TdtpShape*> moving;
  for (int32_t i = 0; TdtpShape* shape = FDoc.GetSelection(i); ++i)
    if (shape->GetAllowMove()) moving.push_back(shape);
  for (TdtpShape* shape : moving) {
    switch (key) {
      case vcl::VK_LEFT: shape->SetDocLeft(shape->GetDocLeft() - step); break;
      case vcl::VK_UP: shape->SetDocTop(shape->GetDocTop() - step); break;
      case vcl::VK_RIGHT: shape->SetDocLeft(shape->GetDocLeft() + step); break;
      // Only the down arrow is left here, as isArrow has let no other key through.
      default: shape->SetDocTop(shape->GetDocTop() + step); break;
    }
  }
}

void TCanvasEvents::DocumentKeyUp() { EndNudge(); }

// A held key may repeat as pairs of release and press with equal times, so a release is first only
// noted. Released at 5000 and pressed at 5000, the nudge goes on; pressed at 5040, it ends and a
// new one begins. A time of 0 cannot be paired and ends the nudge at once.
void TCanvasEvents::ArrowReleasedAt(uint64_t time) {
  FReleaseTime = time;
  if (time == 0) DocumentKeyUp();
}

void TCanvasEvents::ArrowPressedAt(uint64_t time) {
  const uint64_t released = FReleaseTime;
  // Cleared on each press, so a wait still running for that release finds nothing to end.
  FReleaseTime = 0;
  // A press at another time than the release is a new press: the held key's step is over.
  if (released != 0 && released != time) DocumentKeyUp();
}

void TCanvasEvents::ReleaseWaitOver(uint64_t time) {
  // Acts only if the release it waited for is still the last one noted; a press or a later release
  // makes it void.
  if (time == 0 || FReleaseTime != time) return;
  FReleaseTime = 0;
  DocumentKeyUp();
}

// May be called at any time and more than once: without an open group it only clears the key
// state.
void TCanvasEvents::EndNudge() {
  FArrowDown = false;
  FReleaseTime = 0;
  if (!FNudging) return;
  closeNudge();
  FFrames.UpdateActions();
  FFrames.RequestRebind();
}

void TCanvasEvents::closeNudge() {
  // Cleared first, so that an event fired by the calls below cannot close the same group again.
  FNudging = false;
  FDoc.EndUndo();
  FDoc.SetAllowKeyInput(true);
  FDoc.SetIsUndoing(false);
}

// --- Dragging to the other page -----------------------------------------------------------------

void TCanvasEvents::DocumentStartDrag() {
  // The pointer starts as a move; DocumentDragOver changes it while Ctrl is held. The page index
  // noted here tells the drop where the shapes came from.
  FDoc.SetDragCursor(kMoveCursor);
  FDragObject = FDoc.GetFocusedShape();
  FDragPage = FDoc.GetCurrentPageIndex();
  FDragIndex = FDragObject ? FDragObject->GetIndex() : -1;
  FDragSource = &FDoc;
}

bool TCanvasEvents::DocumentDragOver(bool ctrl, vcl::TCursor& cursor) {
  // Without a drag begun in this document the pointer is left alone and the drop is refused.
  if (!FDragSource) return false;
  cursor = ctrl ? kCopyCursor : kMoveCursor;
  FDoc.SetDragCursor(cursor);
  return true;
}

void TCanvasEvents::DocumentDragDrop(bool ctrl) {
  TdtpDocument* source = FDragSource;
  const int32_t fromPage = FDragPage;
  // The fields are copied and then cleared at once, so each way out below leaves no drag behind.
  CancelDrag();
  // The page the drag began on may no longer exist by the time of the drop.
  if (source != &FDoc || fromPage < 0 || fromPage >= FDoc.GetPageCount()) return;
  const int32_t target = FDoc.GetCurrentPageIndex();
  if (target == fromPage) return;
  // Removing from one page and adding to the other count as a single undo step.
  TdtpDocument::TUndoGuard step(FDoc);
  // The selection has to be read, and deleted for a move, while the source page is current. Only
  // then is the target made current again to receive the shapes. With Ctrl held the originals
  // stay.
  FDoc.SetCurrentPageIndex(fromPage);
  const std::string selection = FDoc.SelectionToXmlString();
  if (!ctrl && !selection.empty()) FDoc.DeleteSelectedShapes();
  FDoc.SetCurrentPageIndex(target);
  if (!selection.empty()) FDoc.SelectionFromXmlString(selection);
}

// Only forgets the drag; shapes and selection are left as they are.
void TCanvasEvents::CancelDrag() {
  FDragObject = nullptr;
  FDragSource = nullptr;
  FDragIndex = -1;
  FDragPage = -1;
}

// --- Paint, pointer, progress -------------------------------------------------------------------

void TCanvasEvents::DocumentPaintForeground(vcl::TCanvas& canvas, const gr32::TRect& pageRect) {
  TdtpPage* page = FDoc.GetCurrentPage();
  if (!page) return;
  // The three queries are optional, and one that is not set counts as no.
  const TForegroundGeometry g =
      ForegroundGeometryFor(pageRect, page->GetPageWidth(), FState.BleedMm, ShowBleed && ShowBleed(),
                            RoundedCorners && RoundedCorners(), TentCard && TentCard());
  if (!g.Bleed && !g.Fold) return;
  vcl::TPen& pen = canvas.GetPen();
  // A copy, put back at the end, so later drawing on this canvas does not inherit the red dashed
  // pen.
  const vcl::TPen saved = pen;
  pen.SetColor(vcl::clRed);
  pen.SetStyle(vcl::psDash);
  canvas.GetBrush().SetStyle(vcl::bsClear);
  if (g.Bleed) {
    pen.SetWidth(g.BleedPen);
    const gr32::TRect& r = g.BleedRect;
    if (g.Rounded) {
      // The rounded rectangle as a closed line of quarter arcs.
      std::vector<gr32::TPoint> points;
      // Half the corner's diameter, but no more than half the rectangle's side, so the arcs of a
      // very small page do not overlap.
      const double rx = std::min(g.Corner / 2.0, (r.Right - r.Left) / 2.0);
      const double ry = std::min(g.Corner / 2.0, (r.Bottom - r.Top) / 2.0);
      // Runs clockwise from the top right corner. Y grows downwards, so -90 degrees points to the
      // top.
      const struct { double cx, cy, from; } corners[] = {{r.Right - rx, r.Top + ry, -90},
                                                         {r.Right - rx, r.Bottom - ry, 0},
                                                         {r.Left + rx, r.Bottom - ry, 90},
                                                         {r.Left + rx, r.Top + ry, 180}};
      // Each quarter takes nine points, 11.25 degrees apart. Four corners and the repeated first
      // point make 37, and the straight sides arise between one arc's end and the next one's
      // start.
      constexpr int32_t kSteps = 8;
      for (const auto& c : corners)
        for (int32_t k = 0; k <= kSteps; ++k) {
          const double a = (c.from + 90.0 * k / kSteps) * M_PI / 180.0;
          points.push_back({roundPx(c.cx + rx * std::cos(a)), roundPx(c.cy + ry * std::sin(a))});
        }
      points.push_back(points.front());
      canvas.Polyline(points.data(), points.size());
    } else {
      canvas.MoveTo(r.Left, r.Top);
      canvas.LineTo(r.Right, r.Top);
      canvas.LineTo(r.Right, r.Bottom);
      canvas.LineTo(r.Left, r.Bottom);
      canvas.LineTo(r.Left, r.Top);
    }
  }
  if (g.Fold) {
    pen.SetWidth(g.FoldPen);
    canvas.MoveTo(g.FoldFrom.X, g.FoldFrom.Y);
    canvas.LineTo(g.FoldTo.X, g.FoldTo.Y);
  }
  pen = saved;
}

void TCanvasEvents::DocumentMouseMove(int32_t x, int32_t y) {
  if (!FHost.SetPointerText) return;
  const TdtpPage* page = FDoc.GetCurrentPage();
  if (!page) {
    FHost.SetPointerText("");
    return;
  }
  const TFloatPoint d = FDoc.ScreenToDoc(TFloatPoint{static_cast<float>(x), static_cast<float>(y)});
  // Keeps the precision handed to the rounding and the format within reason, whatever the state
  // holds.
  const int32_t decimals = std::clamp(FState.UnitDecimals, 0, 10);
  // Turns millimetres into display units: with a UnitFactor of 25.4, 50.8 mm shows as 2. The value
  // is rounded before formatting, so the rounding rule is DecimalRound's.
  auto shown = [&](float mm) {
    const long double v = rtl::DecimalRound(static_cast<long double>(mm) / FState.UnitFactor, decimals);
    std::string text = rtl::Format("%.*Lf", decimals, v);
    if (text == "-0" || text.rfind("-0.", 0) == 0) {
      // A value that rounds to zero loses its minus sign: "-0.00" becomes "0.00", while "-0.05"
      // keeps it because of the 5.
      if (text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    }
    // Done after the sign test, which looks for a point.
    for (char& c : text)
      if (c == '.') c = FHost.DecimalSeparator;
    return text;
  };
  // Measured from the page's top left corner, not from the document's origin.
  FHost.SetPointerText("X: " + shown(d.X - page->GetDocLeft()) + " Y: " + shown(d.Y - page->GetDocTop()));
}

void TCanvasEvents::DocumentProgress(TdtpProgressType type, int32_t count, int32_t total, float percent) {
  if (!FState.MainHandlerRuns(TMainHandler::mhDocumentProgress)) return;
  std::string label;
  switch (type) {
    case ptLoad:
    case ptLoadFile: label = lang::LangConstant("Loading"); break;
    case ptSave:
    case ptPrint:
    case ptSaveFile: label = lang::LangConstant("Saving"); break;
    case ptCreate:
    case ptCreate2:
    case ptWizard: label = lang::LangConstant("Creating"); break;
    case ptPrintFile: break;
  }
  if (type == ptCreate) {
    // Creation reports go only to the host's gauge, and only strictly between start and end; 0 and
    // 1 are left out.
    if (percent > 0 && percent < 1 && FHost.ExportGauge) FHost.ExportGauge(roundPx(percent * 100.0));
    return;
  }
  // Plain saving and both kinds of printing stop here and show no progress.
  if (type != ptLoad && type != ptCreate2 && type != ptLoadFile && type != ptSaveFile && type != ptWizard) return;
  // percent is a fraction: 0.25 is shown as 25.
  const int32_t shownPercent = roundPx(double(percent) * 100.0);
  if (FProgress) {
    FProgress->SetLabel(label);
    FProgress->SetMaximum(total);
    // Shown at the first report, after the label and maximum are set, so it does not open with old
    // values.
    if (!FProgress->Showing()) FProgress->Show();
  }
  if (percent < 1) {
    if (FProgress) FProgress->SetPosition(count);
    status(rtl::Format("%s : %d of %d (%d%%)...", label.c_str(), count, total, shownPercent));
    return;
  }
  // From 1 on the step is complete: the bar is filled whatever count says.
  if (FProgress) {
    FProgress->SetPosition(total);
    FProgress->SetLabel(lang::LangConstant("Creating"));
  }
  const std::string side = FHost.SideCaption ? FHost.SideCaption() : std::string("Side");
  status(rtl::Format("%s %s %d / %d (%d%%)...", label.c_str(), side.c_str(), count, total, shownPercent));
  if (FProgress && FProgress->Showing()) FProgress->HideAfter(500);
}

// --- Drops ------------------------------------------------------------------------------------------

TDropOutcome TCanvasEvents::DropFiles(const std::vector<std::string>& names, int32_t x, int32_t y, bool inView) {
  // The old selection goes even when the drop turns out to be unusable.
  FDoc.ClearSelection();
  if (names.empty()) return TDropOutcome::doNothing;
  // Only the first file counts; further ones are ignored.
  const std::string& file = names.front();
  const TFloatPoint d = FDoc.ScreenToDoc(TFloatPoint{static_cast<float>(x), static_cast<float>(y)});
  TdtpPage* page = FDoc.GetCurrentPage();
  // Shapes are placed relative to the page, so its origin is taken off.
  const TFloatPoint at = page ? TFloatPoint{d.X - page->GetDocLeft(), d.Y - page->GetDocTop()} : d;
  const std::string ext = lowerExt(file);

  // Designs are handled before the view and page tests, since opening one does not depend on where
  // it was dropped.
  if (ext == ".vsl") {
    if (FHost.OpenDesign) FHost.OpenDesign(file);
    return TDropOutcome::doDesign;
  }
  if (isPictureFile(file)) {
    if (!inView || !page) {
      status(lang::LangConstant("dropoutside"));
      return TDropOutcome::doNothing;
    }
    const float dpi = PictureLoadDpi(&FDoc, FState.ImageDpiDivisor);
    const float pw = FDoc.GetPageWidth(), ph = FDoc.GetPageHeight();
    std::unique_ptr<TdtpShape> made;
    try {
      if (IsMetafileName(file))
        made = CreateShapeForDroppedFile(file);
      else
        made = LoadCropPicture(file, pw, ph, dpi);
    } catch (const EVistrelError& e) {
      // A file that looks like a picture but does not read is told of, as Add Image tells of it.
      if (FHost.Warn) FHost.Warn(e.what());
      return TDropOutcome::doNothing;
    }
    if (!made) return TDropOutcome::doNothing;
    made->SetDocLeftTop(at.X, at.Y);
    // Taken before the document becomes the owner, as made is empty after the move.
    TdtpShape* shape = made.get();
    FDoc.ShapeAdd(std::move(made));
    shape->Regenerate();
    // Called directly, so a dropped picture gets the same focus, proofing effect and refresh as an
    // inserted one.
    DocumentShapeInsertClosed(shape);
    return TDropOutcome::doPicture;
  }
  if (ext == ".txt") {
    bool cut = false;
    std::string text;
    try {
      text = ReadDroppedText(file, cut);
    } catch (const EVistrelError& e) {
      status(e.what());
      return TDropOutcome::doNothing;
    }
    // An empty file creates no memo. Unlike a picture, a text may be dropped outside the view, and
    // the drop point is not used.
    if (text.empty() || !page) return TDropOutcome::doNothing;
    auto memo = std::make_unique<TdtpPolygonMemo>();
    TdtpPolygonMemo* shape = memo.get();
    memo->SetText(rtl::Utf8ToUtf16(text));
    memo->SetFontHeightPts(16);
    memo->SetShowHint(true);
    // Runs after the settings above, so the host's style can override them.
    if (FHost.ApplyNewMemoStyle) FHost.ApplyNewMemoStyle(*memo);
    FDoc.ShapeAdd(std::move(memo));
    shape->Regenerate();
    DocumentShapeInsertClosed(shape);
    if (cut) status(lang::LangFormat("droptextcut", {int64_t(kDroppedTextLimit / (1024 * 1024))}));
    return TDropOutcome::doMemo;
  }
  // Also reached by a picture file that could not be opened, since isPictureFile then says no.
  status(lang::LangFormat("dropunknown", {std::string(rtl::ExtractFileName(file))}));
  return TDropOutcome::doNothing;
}

}  // namespace vistrel::app
