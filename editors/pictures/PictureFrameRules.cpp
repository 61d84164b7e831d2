/*
 * Translates the frame's events into changes of the bound shapes and reads the first shape back as
 * a view. Loading, turning, cropping, transparency and the recipe act on the first shape, while
 * the logo binding acts on the focused one. The two effects are found by position: a recipe stands
 * at 0 and the transparent effect directly behind it, or at 0 without one, so reading and writing
 * must use the same positions. Handlers that could be set off by a refresh return early while the
 * binding is updating. Code that touches the decoded bitmap holds a TdtpResourceAccess while it
 * does.
 */
#include "editors/pictures/PictureFrameRules.h"

#include <cmath>

#include "docengine/document/dtpDocument.h"
#include "docengine/raster/dtpOrientation.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/dtpAppServices.h"
#include "shapes/effects/dtpImageEnEffect.h"
#include "shapes/effects/dtpTransparentEffect.h"
#include "shapes/pictures/dtpCropBitmap.h"

namespace vistrel::editors {
namespace {

// Shape names with a meaning here: the first marks the page background, which never keeps its
// aspect, and the second is given to a shape when it is bound to the logo field.
constexpr const char* kBackgroundName = "tlo";
constexpr const char* kLogoShapeName = "sDBEdit15";

TdtpBitmapShape* asPicture(TdtpShape* shape) { return dynamic_cast<TdtpBitmapShape*>(shape); }

// The decoded picture of a shape, under the caller's access; nil when none can be had.
const gr32::TBitmap32* pictureOf(TdtpBitmapShape& shape) {
  // A picture that fails to decode counts as no picture, so a refresh shows the frame with its
  // controls disabled instead of raising.
  try {
    const gr32::TBitmap32* bitmap = shape.GetImage()->GetBitmap();
    return bitmap && !bitmap->Empty() ? bitmap : nullptr;
  } catch (const EVistrelError&) {
    return nullptr;
  }
}

// One shape gets the plain caption; three shapes pass the caption and 3 to the translated format.
std::string frameTitle(int32_t count) {
  const std::string caption = lang::LangConstant("acShapeAddBitmap.Caption");
  if (count <= 1) return caption;
  return lang::LangFormat("frbitmapshape.Items", {caption, static_cast<int64_t>(count)});
}

}  // namespace

// Dividing by 250.0 keeps the fraction: 125 gives 0.5 and "50%". Rounding reaches the ends early,
// as 1 gives 0.4 and "0%", and 249 gives 99.6 and "100%".
std::string ToleranceLabel(int32_t position) {
  if (position > 250) return "100%";
  if (position < 1) return "0%";
  return std::to_string(static_cast<int32_t>(std::lround(position / 250.0 * 100))) + "%";
}

// Depends on the type of the effect at 0, not on whether it is enabled: a recipe that is switched
// off still moves the transparent effect to 1.
int32_t TransparentEffectPosition(const TdtpEffectShape& shape) {
  return dynamic_cast<const TdtpImageEnEffect*>(shape.GetEffects(0)) ? 1 : 0;
}

TPictureFrameRules::TPictureFrameRules(TFrameBinding& binding, IFrameHost& host) : FBinding(binding), FHost(host) {}

// Null when nothing is bound and also when the first shape is not a picture, so callers need one
// test for both.
TdtpBitmapShape* TPictureFrameRules::first() const { return asPicture(FBinding.GetShapes(0)); }

TdtpBitmapShape* TPictureFrameRules::focusedPicture() const {
  TdtpDocument* doc = FBinding.Document();
  TdtpShape* focused = doc && doc->GetFocusedShape() ? doc->GetFocusedShape() : FBinding.GetShapes(0);
  return asPicture(focused);
}

float TPictureFrameRules::loadDpi() const { return PictureLoadDpi(FBinding.Document()); }

// Without a picture shape the default view goes back with Bound false. Values of a missing effect
// likewise keep their defaults: off, tolerance 0, black and "0%".
TPictureFrameView TPictureFrameRules::Refresh(bool previewEmpty) {
  TPictureFrameView view;
  TdtpBitmapShape* shape = first();
  if (!shape) return view;
  view.Bound = true;
  view.Title = frameTitle(FBinding.ShapeCount());
  TdtpBitmapResource& image = *shape->GetImage();
  {
    // The block ends the access as soon as the bitmap has been tested; the rest of the refresh
    // does not need the pixels.
    TdtpResourceAccess access(image);
    view.HasPicture = pictureOf(*shape) != nullptr;
  }
  // Asks the resource, not the decoded bitmap, so data that cannot be decoded can give HasPicture
  // false and ToolsEnabled true.
  view.ToolsEnabled = !image.IsEmpty();
  view.IsCrop = dynamic_cast<TdtpCropBitmap*>(shape) != nullptr;
  view.PreserveAspect = shape->GetPreserveAspect();
  view.Mirrored = shape->GetMirrored();
  view.Flipped = shape->GetFlipped();
  // A plain field, no undo record: the frame's previews need the cache.
  if (!shape->GetMustCacheFlag()) shape->SetMustCache(true);

  if (auto* recipe = dynamic_cast<TdtpImageEnEffect*>(shape->GetEffects(0))) {
    view.ColorAdjust = recipe->GetEnabled();
    view.Recipe = recipe->GetImageEnEffect();
  }
  // The position is worked out as in TransparencyChanged; if the two differed, the frame would
  // show another effect than the one it writes.
  if (auto* trans = dynamic_cast<TdtpTransparentEffect*>(shape->GetEffects(TransparentEffectPosition(*shape)))) {
    view.Transparent = trans->GetEnabled();
    view.Tolerance = trans->GetTolerance();
    view.TransColor = trans->GetTransColor();
    view.ToleranceText = ToleranceLabel(view.Tolerance);
  }

  // The background is shown without the logo box and with aspect off, whatever the shape holds,
  // matching what PreserveAspectClicked writes for it.
  const bool background = shape->GetName() == kBackgroundName;
  view.DataTableVisible = !background;
  // Tag 1 is the mark DataTableClicked leaves on a bound shape.
  view.DataTableChecked = shape->GetTag() == 1;
  view.DataTableEnabled = FHost.Contacts().Connected();
  if (background) view.PreserveAspect = false;

  const std::string fileName = image.GetFileName();
  // A reload is decided by file name, without comparing pixels. The new name must be stored after
  // this test, or the two would always be equal.
  view.ReloadPreview = previewEmpty || !FPreviewFileName || *FPreviewFileName != fileName;
  FPreviewFileName = fileName;
  return view;
}

// The target is emptied before the first test, so every false answer leaves it empty. The copy is
// made while the access is held, and the caller can go on using it afterwards.
bool TPictureFrameRules::CopyPicture(gr32::TBitmap32& target) const {
  target.SetSize(0, 0);
  TdtpBitmapShape* shape = first();
  if (!shape) return false;
  TdtpResourceAccess access(*shape->GetImage());
  const gr32::TBitmap32* bitmap = pictureOf(*shape);
  if (!bitmap) return false;
  target.Assign(*bitmap);
  return true;
}

bool TPictureFrameRules::ChoosePicture() {
  TdtpBitmapShape* shape = first();
  if (!shape) return false;
  const std::string linked = shape->GetImage()->GetFileName();
  const std::string folder =
      !linked.empty() && rtl::FileExists(linked) ? rtl::ExtractFilePath(linked) : FHost.PictureFolder();
  const std::optional<std::string> file = AppOpenPicture(folder);
  // A cancelled dialog and an empty name are treated alike, and nothing is touched.
  if (!file || file->empty()) return false;
  LoadChosenPicture(*file);
  return true;
}

// Place and aspect setting are read before the load, which may change them. The new picture keeps
// the size the load gave it and is moved back to the old left and top. The aspect setting is
// restored last, after the ratio has been fixed.
void TPictureFrameRules::LoadChosenPicture(const std::string& fileName) {
  TdtpBitmapShape* shape = first();
  TdtpDocument* doc = FBinding.Document();
  if (!shape || !doc) return;
  TFrameBinding::TChangeGuard change(FBinding);
  const float left = shape->GetDocLeft(), top = shape->GetDocTop();
  const bool aspect = shape->GetPreserveAspect();
  // The file is read on a scratch resource first: one that is gone or cannot be decoded raises
  // here, naming itself, and the old picture stays.
  shape->LoadPictureFile(fileName, doc->GetPageWidth(), doc->GetPageHeight(), loadDpi());
  shape->SetFlipped(false);
  shape->SetMirrored(false);
  shape->SetDocBounds(left, top, shape->GetDocWidth(), shape->GetDocHeight());
  shape->FixAspectRatio();
  if (auto* crop = dynamic_cast<TdtpCropBitmap*>(shape)) crop->SetAdaptAspectToImage(aspect);
  shape->SetPreserveAspect(aspect);
  // Reached only when the load did not raise, so a file that cannot be read does not change the
  // folder the next dialog starts in.
  FHost.SetPictureFolder(rtl::IncludeTrailingPathDelimiter(rtl::ExtractFilePath(fileName)));
}

// The pixels themselves are turned in place, so the access is held to the end and BitmapChanged
// comes last, once the picture and the crop are final.
void TPictureFrameRules::RotateClicked() {
  if (FBinding.IsUpdating()) return;
  auto* crop = dynamic_cast<TdtpCropBitmap*>(FBinding.GetShapes(0));
  if (!crop) return;
  TFrameBinding::TChangeGuard change(FBinding);
  TdtpBitmapResource& image = *crop->GetImage();
  TdtpResourceAccess access(image);
  gr32::TBitmap32* bitmap = image.GetBitmap();
  if (!bitmap || bitmap->Empty()) return;
  const int32_t next = crop->GetImageRotate() + 90;
  // Keeps the angle at 0, 90, 180 or 270: from 270 the next value is 360, which becomes 0.
  crop->SetImageRotate(next > 270 ? 0 : next);
  RotateBitmapRight(*bitmap);
  // The quarter turn swaps the bitmap's width and height, so the old crop no longer fits; the
  // default is asked for after the turn.
  crop->SetCropRect(crop->GetDefaultCropRect());
  image.BitmapChanged();
}

void TPictureFrameRules::CropClicked() {
  if (FBinding.IsUpdating()) return;
  auto* crop = dynamic_cast<TdtpCropBitmap*>(FBinding.GetShapes(0));
  if (!crop) return;
  TFrameBinding::TChangeGuard change(FBinding);
  crop->ShowCropDialog();
}

void TPictureFrameRules::MirroredClicked(bool checked) {
  FBinding.Change([checked](TdtpShape& shape) { shape.SetMirrored(checked); });
}

void TPictureFrameRules::FlippedClicked(bool checked) {
  FBinding.Change([checked](TdtpShape& shape) { shape.SetFlipped(checked); });
}

// With the background and another picture bound, ticking the box gives the background false and
// the other true. Shapes that are not pictures are skipped.
void TPictureFrameRules::PreserveAspectClicked(bool checked) {
  FBinding.Change([checked](TdtpShape& shape) {
    if (!asPicture(&shape)) return;
    shape.SetPreserveAspect(shape.GetName() == kBackgroundName ? false : checked);
  });
}

void TPictureFrameRules::TransparencyChanged(bool on, vcl::TColor color, int32_t tolerance) {
  if (FBinding.IsUpdating()) return;
  TdtpBitmapShape* target = first();
  if (!target) return;
  // A drag of the tolerance bar is one undo step however many ticks it makes.
  FBinding.ContinuousChange([&](TdtpShape& shape) {
    // The binding offers its shapes in turn, but the controls describe the first one, so the
    // others are left alone.
    if (&shape != target) return;
    const int32_t p = TransparentEffectPosition(*target);
    if (auto* trans = dynamic_cast<TdtpTransparentEffect*>(target->GetEffects(p))) {
      // Colour and tolerance are written before the on state, so the effect is not switched on
      // with its old values.
      trans->SetTransColor(color);
      trans->SetTolerance(tolerance);
      trans->SetEnabled(on);
      return;
    }
    // The new effect goes where Refresh will look for it: at 1 behind a recipe, else at 0. It is
    // refreshed with its settings in place before the on state is written.
    auto* made =
        dynamic_cast<TdtpTransparentEffect*>(target->EffectInsertClass(p, TdtpTransparentEffect::StaticClass(), on));
    if (!made) return;
    made->SetTransColor(color);
    made->SetTolerance(tolerance);
    made->Refresh();
    made->SetEnabled(on);
  });
}

// No label comes back during a refresh, so the text the refresh sets stays. The position is
// written unrounded: 255 is stored as 255 though the label says "100%", and -5 as -5 under "0%".
std::optional<std::string> TPictureFrameRules::ToleranceChanged(int32_t position, bool hexEmpty, bool on,
                                                                vcl::TColor color) {
  if (FBinding.IsUpdating() || hexEmpty) return std::nullopt;
  const std::string label = ToleranceLabel(position);
  TransparencyChanged(on, color, position);
  return label;
}

// An existing recipe effect is changed in place. A missing one is inserted at 0, the place
// TransparentEffectPosition tests, and this happens even when enabled is false.
void TPictureFrameRules::ApplyRecipe(const std::string& recipe, bool enabled) {
  if (FBinding.IsUpdating()) return;
  TdtpBitmapShape* shape = first();
  if (!shape) return;
  TFrameBinding::TChangeGuard change(FBinding);
  if (auto* effect = dynamic_cast<TdtpImageEnEffect*>(shape->GetEffects(0))) {
    effect->SetImageEnEffect(recipe);
    effect->SetEnabled(enabled);
    return;
  }
  auto* made =
      dynamic_cast<TdtpImageEnEffect*>(shape->EffectInsertClass(0, TdtpImageEnEffect::StaticClass(), enabled));
  if (!made) return;
  made->SetImageEnEffect(recipe);
  made->Refresh();
  made->SetEnabled(enabled);
}

// Acts on the document's focused shape, or on the first bound one when none has the focus. Nothing
// happens unless the contacts panel is connected.
void TPictureFrameRules::DataTableClicked(bool checked) {
  if (FBinding.IsUpdating() || FBinding.ShapeCount() == 0) return;
  IContactsPanel& contacts = FHost.Contacts();
  if (!contacts.Connected()) return;
  TdtpDocument* doc = FBinding.Document();
  TdtpShape* focused = doc && doc->GetFocusedShape() ? doc->GetFocusedShape() : FBinding.GetShapes(0);
  if (!focused || !doc) return;
  TFrameBinding::TChangeGuard change(FBinding);
  if (!checked) {
    contacts.Highlight({});
    focused->SetTag(0);
    return;
  }
  focused->SetName(kLogoShapeName);
  focused->SetTag(1);
  gr32::TRect rect = contacts.FieldRect(kLogoEditNumber);
  // The frame around the field is 3 wider on each side: 10, 20, 110, 40 becomes 7, 17, 113, 43. An
  // empty rectangle is left alone, since growing it would produce a small box to highlight.
  if (!rect.IsEmpty()) {
    rect.Left -= 3;
    rect.Top -= 3;
    rect.Right += 3;
    rect.Bottom += 3;
  }
  contacts.Highlight(rect);
  const std::string logo = contacts.FieldText(kLogoEditNumber);
  TdtpBitmapShape* picture = asPicture(focused);
  // A contact without a logo keeps the design's picture without a word.
  if (logo.empty() || !picture) return;
  // The logo has to fill the size the design set aside, so width and height are read before the
  // load and put back after it. LoadChosenPicture does the opposite and takes the loaded size.
  const float width = picture->GetDocWidth(), height = picture->GetDocHeight();
  // Tried first: a logo that is gone or unreadable keeps the picture and raises once, naming it.
  picture->LoadPictureFile(logo, doc->GetPageWidth(), doc->GetPageHeight(), loadDpi());
  picture->SetDocBounds(picture->GetDocLeft(), picture->GetDocTop(), width, height);
}

}  // namespace vistrel::editors
