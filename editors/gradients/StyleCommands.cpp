/*
 * Connects the effect frame's Save and Load buttons to the style file code, with dialog, browser
 * and progress taken from GradientSources. Each button first gets a file name, then hands it to
 * its handler, where an empty name ends the matter. Both handlers put their closing work in
 * destructors, so it also runs when the file work throws.
 */
#include "editors/gradients/StyleCommands.h"

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpEffectShape.h"
#include "editors/BusyWindow.h"
#include "editors/geometry/EffectStackFrame.h"
#include "editors/gradients/GradientSources.h"
#include "editors/gradients/StyleFile.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::editors {

void SaveStyleOfFrame(TfrEffect& frame, const std::string& fileName) {
  TdtpDocument* doc = frame.Binding().Document();
  TdtpShape* focused = doc ? doc->GetFocusedShape() : nullptr;
  // With no document or nothing focused, the frame's first bound shape is saved instead.
  if (!focused) focused = frame.Binding().GetShapes(0);
  if (fileName.empty() || !focused) return;
  // Declared before busy and so destroyed after it: SaveEnded is called once the busy window's
  // object is gone.
  struct TEnded {
    ~TEnded() {
      if (GradientSources().SaveEnded) GradientSources().SaveEnded();
    }
  } ended;
  TBusyRun busy(qt::lc("stylesave.Saving"));
  SaveStyle(
      *focused, fileName,
      [&busy](int32_t step) {
        busy.Step(step, 10);
        if (GradientSources().SaveProgress) GradientSources().SaveProgress(step);
      },
      GradientSources().SampleFace ? GradientSources().SampleFace() : std::string());
}

void LoadStyleIntoFrame(TfrEffect& frame, const std::string& fileName) {
  if (frame.Binding().IsUpdating() || fileName.empty() || !rtl::FileExists(fileName)) return;
  auto* shape = dynamic_cast<TdtpEffectShape*>(frame.Binding().GetShapes(0));
  if (!shape) return;
  // Made only after the early returns, so a call that loads nothing refreshes nothing.
  struct TRefresh {
    TfrEffect& frame;
    TdtpEffectShape& shape;
    // Also when the file was refused: the list and the inlay show the shape as it is.
    ~TRefresh() {
      frame.Rules().Refresh();
      frame.FillInstalledEffects();
      frame.ShowInlay();
      shape.InvalidateSimple();
    }
  } refresh{frame, *shape};
  LoadStyleOnto(*shape, fileName);
}

void InstallStyleButtons(TfrEffect& frame) {
  frame.OnSaveStyle = [](TfrEffect& f) {
    std::string name;
    if (GradientSources().SaveFileName)
      name = GradientSources().SaveFileName("*.vsy", MadeUserFolder(GradientSources().UserStyles), "vsy");
    SaveStyleOfFrame(f, name);
  };
  frame.OnLoadStyles = [](TfrEffect& f) {
    // The browser is not opened while the frame is updating, as LoadStyleIntoFrame would drop the
    // choice.
    if (f.Binding().IsUpdating() || !GradientSources().ChooseStyle) return;
    LoadStyleIntoFrame(f, GradientSources().ChooseStyle());
  };
}

}  // namespace vistrel::editors
