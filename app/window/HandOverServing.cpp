#include "app/window/HandOverServing.h"

#include <QTimer>

#include <cstdio>
#include <string>

#include "app/dialogs/LangDialogs.h"
#include "app/instance/SingleInstance.h"
#include "app/window/MainWindow.h"
#include "app/window/TestEvents.h"

namespace vistrel::app {

void ServeHandOvers(TSingleInstance& instance, TfrmMain& window) {
  // Synchronous, as the second start expects: it waits while the names are opened, a save
  // question included. Names that come while a dialog shows are not opened at all.
  instance.OnRequest = [&window](const THandOverRequest& request) {
    if (request.Activate)
      window.WMActivateInstance();
    else
      for (const std::string& name : request.Names) window.OpenForwardedFile(name);
    return true;
  };
  instance.OnError = [&window](const std::string& message) {
    std::fprintf(stderr, "vistrel: %s\n", message.c_str());
    ReportTestEvent("hand-over refused");
    // After the peer has its answer: the box waits for the user.
    QTimer::singleShot(0, &window, [message] { LangMessageDlg(message, mtError, mbOKOnly, 0, MessageLanguage()); });
  };
}

}  // namespace vistrel::app
