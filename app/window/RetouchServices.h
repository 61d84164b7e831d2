// What the retouch workshop and the picture frame's retouch path need of the main window: the
// picture frames' retouch tool group, the program's message box and the picture progress bar
// spgbimage1 in the status bar.
#pragma once

class QMainWindow;

namespace vistrel::app {

// Called once by the main window.
void InstallRetouchServices(QMainWindow& window);

}  // namespace vistrel::app
