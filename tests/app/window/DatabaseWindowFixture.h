// The main window started without a design, for the Database menu's exchanges: every message the
// contacts exchange would show is collected (and answered Yes) instead.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/contacts/DataModule.h"
#include "app/contacts/ExchangeDialogs.h"
#include "app/window/MainWindow.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/TestSupport.h"

namespace vistrel::test {

class TDatabaseWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
    window = OpenMainWindow({}, data, state);
    ASSERT_TRUE(window->FadedIn());
    app::SetExchangeMessageHook([this](const std::string& text, auto, auto, bool) {
      messages.push_back(text);
      return vcl::mrYes;
    });
  }
  void TearDown() override {
    app::SetExchangeMessageHook(nullptr);
    CloseWindowUnsaved(window);
    qunsetenv("VISTREL_HOME");
  }
  QAction* databaseCommand(const char* name) {
    auto* menu = window->menuBar()->findChild<QMenu*>("Database1");
    return menu ? menu->findChild<QAction*>(name) : nullptr;
  }

  TempDir dir;
  app::TAppState state;
  app::TDataModule data;
  std::unique_ptr<app::TfrmMain> window;
  std::vector<std::string> messages;
};

}  // namespace vistrel::test
