// The rules of the picture frame (TfrBitmapShape): another picture for the shape, the quarter turn
// and the crop of a crop picture, mirror, flip and aspect, the transparent colour effect, the
// colour recipe effect, and the logo field binding. No toolkit: the Qt frame shows what Refresh
// gives and hands its events here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "editors/FrameBinding.h"
#include "editors/FrameHost.h"
#include "platform/gr32/GR32.h"
#include "platform/vcl/Graphics.h"

namespace vistrel {
class TdtpBitmapShape;
class TdtpEffectShape;
}  // namespace vistrel

namespace vistrel::editors {

// The contact edit whose text names the logo file.
inline constexpr int32_t kLogoEditNumber = 15;
// The transparency track bar's range and start.
inline constexpr int32_t kToleranceMin = -5, kToleranceMax = 255, kToleranceStart = 5;

// The tolerance as the label beside the track bar shows it: "100%" above 250,
// round(p / 250 x 100) "%" for 1..250, "0%" for 0 and below.
std::string ToleranceLabel(int32_t position);

// Where the transparent effect of a shape stands: 1 behind a recipe effect at 0, else 0.
int32_t TransparentEffectPosition(const TdtpEffectShape& shape);

struct TPictureFrameView {
  bool Bound = false;
  std::string Title;
  // A decoded picture: every control works; without one only the picture button does.
  bool HasPicture = false;
  // The retouch tools: the resource is not empty.
  bool ToolsEnabled = false;
  // A crop picture: the turn and the crop do something.
  bool IsCrop = false;
  bool PreserveAspect = false, Mirrored = false, Flipped = false;
  bool ColorAdjust = false;
  // The recipe effect's text; empty without one.
  std::string Recipe;
  bool Transparent = false;
  int32_t Tolerance = 0;
  vcl::TColor TransColor = vcl::clBlack;
  std::string ToleranceText = "0%";
  bool DataTableVisible = true, DataTableChecked = false, DataTableEnabled = false;
  // The preview must be loaded again (PreviewPicture gives what it shows).
  bool ReloadPreview = false;
};

class TPictureFrameRules {
 public:
  TPictureFrameRules(TFrameBinding& binding, IFrameHost& host);

  // The refresh after the common shape frame's: also switches MustCache on and notes the
  // resource's file name for the preview. previewEmpty: the preview shows nothing now.
  TPictureFrameView Refresh(bool previewEmpty);
  // A copy of the first shape's picture for the preview or the adjustment dialog; false (target
  // left empty) when there is none.
  bool CopyPicture(gr32::TBitmap32& target) const;

  // The picture button: the application's picture dialog, starting in the folder of the shape's
  // linked file when it exists, else in the host's picture folder. A chosen file is tried before
  // anything changes; one that cannot be read leaves the shape and its picture as they were and
  // raises EdtpError naming the file and why. Answers whether a picture was loaded.
  bool ChoosePicture();
  // Loads fileName into the first shape as a chosen picture: the place and the aspect setting are
  // kept, Mirrored and Flipped reset, the picture folder set to the file's. One change.
  void LoadChosenPicture(const std::string& fileName);

  // The quarter turn clockwise of a crop picture; nothing for another picture shape.
  void RotateClicked();
  // The crop dialog of a crop picture in one change; nothing for another picture shape.
  void CropClicked();
  void MirroredClicked(bool checked);
  void FlippedClicked(bool checked);
  // Every bound picture shape but the page background "tlo", which always gets false.
  void PreserveAspectClicked(bool checked);

  // The transparent effect of the first shape from the controls (inserted when missing).
  void TransparencyChanged(bool on, vcl::TColor color, int32_t tolerance);
  // The track bar moved: nothing while the colour panel's hex edit is empty; else the effect is
  // written and the answer is the label's new text.
  std::optional<std::string> ToleranceChanged(int32_t position, bool hexEmpty, bool on, vcl::TColor color);

  // The recipe effect of the first shape (inserted at 0 when missing) takes recipe and enabled.
  void ApplyRecipe(const std::string& recipe, bool enabled);

  // The logo binding check box, clicked by the user.
  void DataTableClicked(bool checked);

 private:
  TdtpBitmapShape* first() const;
  TdtpBitmapShape* focusedPicture() const;
  float loadDpi() const;

  TFrameBinding& FBinding;
  IFrameHost& FHost;
  // The resource's file name the preview was made from.
  std::optional<std::string> FPreviewFileName;
};

}  // namespace vistrel::editors
