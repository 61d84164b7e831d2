// Where the texture inlay finds pictures: the program's "textures" folder with one sub-folder per
// collection, the design browser in its texture mode and the picture open dialog. The main window
// installs them; without it the browser button is off and a plain file dialog opens.
#pragma once

#include <functional>
#include <string>

namespace vistrel::editors {

struct TTextureSources {
  std::string Folder() const { return TexturesFolder ? TexturesFolder() : std::string(); }
  // The folder of texture collections, with "/"; empty for none.
  std::function<std::string()> TexturesFolder;
  // The chosen file, or empty for none.
  std::function<std::string()> Browse;
  std::function<std::string()> OpenPicture;
};

TTextureSources& TextureSources();

}  // namespace vistrel::editors
