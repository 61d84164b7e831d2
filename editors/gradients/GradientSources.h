// What the gradient inlay, the builder and the style buttons need of the program: the folders of
// gradient presets and styles (the shipped ones read-only, the user's own where Save writes), the
// design browser in its style mode, the save dialog and the progress of a style's save. The main
// window installs them; without it the galleries are empty and a plain save dialog opens.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QListWidget;

namespace vistrel::editors {

struct TGradientSources {
  // The folders whose ".jpg" thumbnails a gallery shows, shipped first, each with "/".
  std::vector<std::string> Galleries() const;
  std::function<std::string()> ShippedGradients, UserGradients, UserStyles;
  // The style chosen in the browser, or empty for none.
  std::function<std::string()> ChooseStyle;
  // A save dialog (filter, folder, default extension without its dot): the name, or empty.
  std::function<std::string(const std::string& filter, const std::string& folder, const std::string& extension)>
      SaveFileName;
  // The sample picture a cropped picture's style is previewed on ("face.jpg"); empty for none.
  std::function<std::string()> SampleFace;
  // A style's save, step of 10.
  std::function<void(int32_t step)> SaveProgress;
  // The style's save has ended, saved, failed or refused: what SaveProgress showed goes.
  std::function<void()> SaveEnded;
};

TGradientSources& GradientSources();
// The ".jpg" thumbnails of the galleries into view (emptied first), each with its file.
void FillGradientGallery(QListWidget& view);
// The user's folder made when missing; its name with "/" (empty when there is none).
std::string MadeUserFolder(const std::function<std::string()>& folder);

}  // namespace vistrel::editors
