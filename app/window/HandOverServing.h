// The running instance's side of a second start: handed-over names are opened before the second
// start gets its answer, the activation raises the window, and a message that is not ours is
// reported in the program's error box.
#pragma once

namespace vistrel::app {

class TSingleInstance;
class TfrmMain;

// window outlives the serving: clear instance.OnRequest and OnError before it goes.
void ServeHandOvers(TSingleInstance& instance, TfrmMain& window);

}  // namespace vistrel::app
