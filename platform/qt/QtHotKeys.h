// The hot keys the main window holds while it runs: PrintScreen and Ctrl+PrintScreen, taken from
// the X server for the whole screen (a passive key grab on the root window), so that they reach
// no other program; the program does nothing with them. Where there is no X server (Wayland, no
// display) or another client holds the key (a desktop's screenshot tool), they are not taken and
// the note says why.
#pragma once

#include <string>

namespace vistrel::qt {

class TPrintScreenHotKeys {
 public:
  TPrintScreenHotKeys() = default;
  ~TPrintScreenHotKeys();
  TPrintScreenHotKeys(const TPrintScreenHotKeys&) = delete;
  TPrintScreenHotKeys& operator=(const TPrintScreenHotKeys&) = delete;

  // Takes both keys; false with Note() saying why when they could not be taken.
  bool Register();
  void Unregister();
  bool Held() const { return FHeld; }
  const std::string& Note() const { return FNote; }

 private:
  bool FHeld = false;
  std::string FNote;
  unsigned FKeyCode = 0;
};

}  // namespace vistrel::qt
