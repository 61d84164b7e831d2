/*
 * Connects the application services' picture hooks to two modal dialogs, one choosing a file and
 * one choosing a crop rectangle. Each dialog lives on the stack for one call, and an empty
 * optional tells the caller that nothing was chosen.
 */
#include "app/dialogs/CropPictureServices.h"

#include <QPointer>
#include <QPushButton>

#include <utility>

#include "app/dialogs/CropBitmapDialog.h"
#include "app/dialogs/PictureOpenDialog.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::app {

namespace {

// The language of the picture dialog's own texts; a translation that holds no number counts as
// English rather than stopping the dialog.
int32_t dialogLanguage() { return rtl::StrToIntDef(lang::LangConstant("effectsdialog"), 0); }

}  // namespace

std::optional<std::string> ShowPictureOpenDialog(QWidget* owner, const std::string& initialFolder) {
  TOpenImageEnDialog dialog(owner);
  dialog.SetInitialDir(initialFolder);
  dialog.SetAutoSetFilter(true);
  dialog.SetShowAVI(false);
  dialog.SetMsgLanguage(dialogLanguage());
  if (!dialog.Execute()) return std::nullopt;
  return dialog.GetFileName();
}

// A request without a picture gets the same empty answer as a cancelled dialog. Empty captions
// keep the dialog's localised ones. The crop box is read before form goes out of scope.
std::optional<gr32::TRect> ShowCropPictureDialog(QWidget* owner, const TdtpCropDialogRequest& request) {
  if (!request.Picture) return std::nullopt;
  TfrmCropBitmap form(owner);
  if (!request.Caption.empty()) form.setWindowTitle(QString::fromStdString(request.Caption));
  if (!request.OkCaption.empty()) form.OkButton()->setText(QString::fromStdString(request.OkCaption));
  form.AssignBitmap(*request.Picture, request.CropRect);
  form.SetMask(request.Mask);
  form.SetScale(request.Scale);
  if (form.ShowModal() != vcl::mrOk) return std::nullopt;
  return form.GetCropBox();
}

void InstallCropPictureServices(QWidget* owner, TdtpAppServices shell) {
  // QPointer turns null when the widget is destroyed, so hooks called later pass a null parent
  // instead of a dangling one.
  QPointer<QWidget> parent(owner);
  shell.OpenPicture = [parent](const std::string& initialFolder) {
    return ShowPictureOpenDialog(parent.data(), initialFolder);
  };
  shell.CropPicture = [parent](const TdtpCropDialogRequest& request) {
    return ShowCropPictureDialog(parent.data(), request);
  };
  SetAppServices(shell);
}

}  // namespace vistrel::app
