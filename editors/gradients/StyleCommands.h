// The effect stack editor's style buttons: "Save" writes the focused shape's style (".vsy" with its
// preview) into the user's styles folder through the save dialog, the busy window showing its
// progress; "Load styles" takes a style chosen in the design browser onto the bound shape, as one
// undo step.
#pragma once

#include <string>

namespace vistrel::editors {

class TfrEffect;

void InstallStyleButtons(TfrEffect& frame);
// The handlers, for a frame and a chosen file (empty: no choice; nothing changes).
void SaveStyleOfFrame(TfrEffect& frame, const std::string& fileName);
void LoadStyleIntoFrame(TfrEffect& frame, const std::string& fileName);

}  // namespace vistrel::editors
