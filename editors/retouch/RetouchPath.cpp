#include "editors/retouch/RetouchPath.h"

#include <optional>

#include "docengine/document/dtpDocument.h"
#include "docengine/raster/dtpRasterFormats.h"
#include "editors/FrameBinding.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/pictures/dtpCropBitmap.h"

namespace vistrel::editors {
namespace {

// The picture a crop bitmap shows while its pixels are replaced, when no file backs it.
constexpr gr32::TRect kUnlinkedCropRect{10, 10, 100, 100};

// Switches undo recording back on for a scope inside the path's DisableUndo.
class TUndoOnHold {
 public:
  explicit TUndoOnHold(TdtpDocument* document) : FDocument(document) {
    if (FDocument) FDocument->EnableUndo();
  }
  ~TUndoOnHold() {
    if (FDocument) FDocument->DisableUndo();
  }
  TUndoOnHold(const TUndoOnHold&) = delete;
  TUndoOnHold& operator=(const TUndoOnHold&) = delete;

 private:
  TdtpDocument* FDocument;
};

// The progress bar back at 0 however the path ends.
class TProgressReset {
 public:
  explicit TProgressReset(IRetouchPathHost& host) : FHost(host) {}
  ~TProgressReset() { FHost.Progress(0); }
  TProgressReset(const TProgressReset&) = delete;
  TProgressReset& operator=(const TProgressReset&) = delete;

 private:
  IRetouchPathHost& FHost;
};

// Step 5: the workshop's layer becomes the shape's picture.
void takeBack(TdtpBitmapShape& shape, const gr32::TBitmap32& layer, bool linked, TdtpDocument* document,
              IRetouchPathHost& host) {
  host.Progress(0);
  auto* crop = dynamic_cast<TdtpCropBitmap*>(&shape);
  gr32::TRect kept;
  if (crop) {
    kept = crop->GetCropRect();
    if (!linked) crop->SetCropRect(kUnlinkedCropRect);
  }
  host.Progress(1);
  {
    TUndoOnHold recording(document);
    TdtpBitmapResource& image = *shape.GetImage();
    TdtpResourceAccess access(image);
    if (gr32::TBitmap32* bitmap = image.GetBitmap()) {
      bitmap->Assign(layer);
      image.BitmapChanged();
    } else {
      image.SetBitmap(&layer);
    }
  }
  host.Progress(2);
  shape.Regenerate();
  host.Progress(4);
  if (crop) crop->SetCropRect(kept);
  host.Progress(5);
}

}  // namespace

std::string RetouchProposal(const std::string& linkedFile) {
  return rtl::ExtractFilePath(linkedFile) + "rtk_" + rtl::ChangeFileExt(rtl::ExtractFileName(linkedFile), ".png");
}

bool IsRetouchedFileName(const std::string& fileName) { return rtl::ExtractFileName(fileName).rfind("rtk", 0) == 0; }

void SaveRetouchedPicture(const gr32::TBitmap32& picture, const std::string& fileName) {
  // Encoded whole before the file is touched, so a refused format leaves no file behind.
  rtl::TMemoryStream encoded;
  gr32::TBitmap32 copy;
  copy.Assign(picture);
  TdtpImageFiler filer;
  filer.SetExtension(rtl::ExtractFileExt(fileName));
  filer.SetStream(&encoded);
  filer.SaveDib(&copy);
  rtl::TSafeFileWriter writer(fileName);
  writer.Stream().CopyFrom(encoded, 0);
  writer.Commit();
}

TRetouchResult RetouchPicture(TdtpBitmapShape& shape, TFrameBinding& binding, TRetouchTool tool,
                              IRetouchPathHost& host) {
  TdtpBitmapResource* image = shape.GetImage();
  if (!image) return TRetouchResult::NoPicture;
  TdtpDocument* document = binding.Document();
  // Whatever fails below, the document records and notifies again afterwards.
  std::optional<TdtpDocument::TDisableUndoGuard> undoOff;
  if (document) undoOff.emplace(*document);
  TFrameBinding::TChangeGuard change(binding);
  TProgressReset progressReset(host);

  gr32::TBitmap32 picture;
  {
    TdtpResourceAccess access(*image);
    const gr32::TBitmap32* bitmap = image->GetBitmap();
    if (!bitmap || bitmap->Empty()) return TRetouchResult::NoPicture;
    picture.Assign(*bitmap);
  }
  gr32::TBitmap32 result;
  if (!host.RunWorkshop(picture, tool, result)) return TRetouchResult::Cancelled;
  picture.SetSize(0, 0);

  const bool linked = image->GetStorage() == rsExternal;
  if (linked) {
    const std::string linkedFile = image->GetFileName();
    std::string target = linkedFile;
    if (!IsRetouchedFileName(linkedFile)) {
      target = host.AskSaveFileName(RetouchProposal(linkedFile));
      // The shape keeps linking its file: taking the pixels back now would lose them at the next
      // load, whatever file of the proposed name lies there.
      if (target.empty()) return TRetouchResult::SaveCancelled;
    }
    try {
      host.SetBusy(true);
      SaveRetouchedPicture(result, target);
      host.SetBusy(false);
    } catch (const EVistrelError& e) {
      host.SetBusy(false);
      host.ShowError(lang::LangFormat("rtkSaveFailed", {target, std::string(e.what())}));
      return TRetouchResult::SaveFailed;
    }
    image->SetFileName(target);
  }
  takeBack(shape, result, linked, document, host);
  return TRetouchResult::Applied;
}

}  // namespace vistrel::editors
