// test-label: welcome
#include "app/dialogs/Splash.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/lang/LangManager.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::app {
namespace {

// Ends in a slash because the tests append file names such as "polish.lng" directly.
constexpr const char* kLangDir = VISTREL_SOURCE_DIR "/resources/lang/";

// A clock that runs only when the test says so.
struct TManualClock : ISplashClock {
  // Only keeps the callback; nothing ticks until a test calls Run.
  void StartTimer(int32_t intervalMs, std::function<void()> tick) override {
    Interval = intervalMs;
    Tick = std::move(tick);
  }
  // Dropping the callback makes a stopped clock visible as an empty Tick and turns later calls of
  // Run into no-ops. Stops counts the calls, so a test can tell one stop from several.
  void StopTimer() override {
    Tick = nullptr;
    ++Stops;
  }
  // The delay is recorded, not waited for. Tests read it from Pending and decide with FirePending
  // when it has passed.
  void CallAfter(int32_t ms, std::function<void()> done) override { Pending.push_back({ms, std::move(done)}); }
  // Fires the timer n times, then whatever was scheduled meanwhile.
  void Run(int n) {
    // Tick is tested before each turn, so a clock that was never started, as for the about box,
    // runs nothing.
    for (int i = 0; i < n && Tick; ++i) Tick();
  }
  void FirePending() {
    // The list is moved out before the calls, so a callback may schedule more without disturbing
    // the loop. What it adds waits for the next FirePending.
    auto pending = std::move(Pending);
    Pending.clear();
    for (auto& [ms, done] : pending) done();
  }
  int32_t Interval = 0;
  int Stops = 0;
  std::function<void()> Tick;
  std::vector<std::pair<int32_t, std::function<void()>>> Pending;
};

class SplashTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lang::LangManager().Open(kLangDir)); }
  // Some tests load Polish or a language file of their own into the shared manager. Opening the
  // folder again keeps that from reaching the next test.
  void TearDown() override { lang::LangManager().Open(kLangDir); }
  // Belongs to the fixture, so it outlives the states and forms that the tests make on it.
  TManualClock Clock;
};

// Each tick adds 4, so 24 ticks give 96 and the 25th gives 100. That last tick does not close
// anything; it schedules the close through CallAfter.
TEST_F(SplashTest, SplashClosesAfterTwentyFiveTicks) {
  int closed = 0;
  TSplashState state(kSplashHeight, Clock, [&] { ++closed; });
  std::vector<int32_t> progress;
  state.OnProgress = [&](int32_t value) { progress.push_back(value); };
  state.Start();
  // The checks below need a started timer; without one Run would do nothing and the progress would
  // stay at 0.
  ASSERT_TRUE(Clock.Tick);
  EXPECT_EQ(Clock.Interval, 100);
  Clock.Run(24);
  EXPECT_EQ(state.Progress(), 96);
  EXPECT_TRUE(Clock.Pending.empty());
  Clock.Run(1);
  ASSERT_EQ(Clock.Pending.size(), 1u);
  EXPECT_EQ(Clock.Pending[0].first, 100);  // the short wait before closing
  Clock.Run(10);                           // ticks while it waits add nothing
  EXPECT_EQ(state.Progress(), 100);
  EXPECT_EQ(Clock.Pending.size(), 1u);
  EXPECT_EQ(closed, 0);
  Clock.FirePending();
  EXPECT_EQ(closed, 1);
  // The ten extra ticks reported no progress either, or there would be 35 entries.
  EXPECT_EQ(progress.size(), 25u);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(state.FormCloseQuery());
  EXPECT_FALSE(state.TimerEnabled());
  EXPECT_EQ(Clock.Stops, 1);
}

// The height given to the constructor selects the use: with kAboutHeight, Start leaves the clock
// alone.
TEST_F(SplashTest, AboutHasNoTimerAndNeverClosesByItself) {
  int closed = 0;
  TSplashState state(kAboutHeight, Clock, [&] { ++closed; });
  state.Start();
  EXPECT_FALSE(Clock.Tick);
  EXPECT_FALSE(state.TimerEnabled());
  state.Timer1Timer();  // a stray tick does nothing either
  EXPECT_EQ(state.Progress(), 0);
  EXPECT_TRUE(Clock.Pending.empty());
  EXPECT_EQ(closed, 0);
}

TEST_F(SplashTest, WhatShowingSets) {
  TSplashState splash(kSplashHeight, Clock, nullptr);
  // The translator's line is hidden while its caption is still the default text, and appears once
  // a language has put a name in it.
  const TSplashView s = splash.FormShow(kTranslatedByCaption);
  EXPECT_FALSE(s.TranslatedVisible);
  EXPECT_TRUE(s.ProgressVisible);
  EXPECT_EQ(s.PictureHeight, 178);
  // The splash offers no links; an empty target means there is nothing to open.
  EXPECT_TRUE(s.Templates.Target.empty());
  EXPECT_TRUE(splash.FormShow("Translated by: Anna").TranslatedVisible);

  TSplashState about(kAboutHeight, Clock, nullptr);
  const TSplashView a = about.FormShow(kTranslatedByCaption);
  EXPECT_FALSE(a.TranslatedVisible);
  EXPECT_FALSE(a.ProgressVisible);
  EXPECT_TRUE(a.SingleBorder);
  EXPECT_EQ(a.PictureHeight, 115);
  EXPECT_EQ(a.Templates.Caption, lang::LangConstant("moretemplates1.Caption"));
  EXPECT_EQ(a.Templates.Target, lang::LangConstant("template"));
  EXPECT_EQ(a.Update.Caption, lang::LangConstant("Checkupdate1.Caption"));
  EXPECT_EQ(a.Update.Target, lang::LangConstant("update"));
  // rfind with position 0 looks only at the start of the string, so this checks the prefix.
  EXPECT_EQ(a.Update.Target.rfind("https://", 0), 0u);
}

TEST_F(SplashTest, OnlyWebAddressesFromALanguageFileBecomeLinks) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "vistrel_splash_links.lng";
  struct TCase {
    const char* address;
    bool opens;
  } cases[] = {{"https://example.org/t", true}, {"HTTP://example.org", true}, {"file:///etc/passwd", false},
               {"/usr/bin/xterm", false},       {"javascript:alert(1)", false}, {"https://", false}};
  for (const TCase& c : cases) {
    {
      // The inner block closes the stream, which puts the text on disk before LoadLanguage reads
      // it.
      std::ofstream out(file);
      out << "[Language]\nName=Test\nId=1\n[Constants]\ntemplate=" << c.address << "\n";
    }
    ASSERT_TRUE(lang::LangManager().LoadLanguage(file.string()));
    const TSplashLink link = SplashLink("Templates", "template");
    // A refused address is still shown as text; only the target is left empty.
    EXPECT_EQ(link.Text, c.address);
    EXPECT_EQ(!link.Target.empty(), c.opens) << c.address;
  }
  std::filesystem::remove(file);
}

TEST_F(SplashTest, SplashFormClosesOnTheInjectedClock) {
  // The form takes an optional clock. With this one it moves only on Run and FirePending; without
  // one it uses its own timer.
  Tspls form(kSplashHeight, &Clock);
  form.show();
  EXPECT_EQ(form.height(), 174);
  EXPECT_EQ(form.width(), 419);
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(form.Progress()->isVisible());
  EXPECT_FALSE(form.TranslatedLabel()->isVisible());
  Clock.Run(25);
  EXPECT_EQ(form.Progress()->value(), 100);
  // Full progress alone does not close the form; the scheduled call does.
  EXPECT_TRUE(form.isVisible());
  Clock.FirePending();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(Clock.Tick);  // closing stopped the timer
}

// The bar shows its progress in the palette's highlight over its base, whatever the skin.
TEST_F(SplashTest, SplashBarFillsItsShareInTheHighlight) {
  Tspls form(kSplashHeight, &Clock);
  QPalette skin = form.palette();
  skin.setColor(QPalette::Base, QColor(250, 250, 250));
  skin.setColor(QPalette::Highlight, QColor(200, 30, 30));
  form.Progress()->setPalette(skin);
  form.show();
  for (int ticks : {0, 12, 25}) {
    SCOPED_TRACE(ticks);
    // Progress divided by 4 is the number of ticks already run, so only the rest is added. For 25
    // the bar stands at 48, which is 12 ticks, and 13 more follow.
    Clock.Run(ticks - (form.Progress()->value() / 4));
    const QImage bar = form.Progress()->grab().toImage();
    const int done = bar.width() * form.Progress()->value() / 100;
    const int y = bar.height() / 2;
    // Samples are taken in the middle of the filled part and of the empty part. A part of two
    // pixels or less is skipped: at 0 only the base is checked, at 100 only the highlight.
    if (done > 2) {
      EXPECT_EQ(QColor(bar.pixel(done / 2, y)), QColor(200, 30, 30));
    }
    if (done < bar.width() - 2) {
      EXPECT_EQ(QColor(bar.pixel((done + bar.width()) / 2, y)), QColor(250, 250, 250));
    }
  }
  EXPECT_EQ(form.Progress()->value(), 100);
}

TEST_F(SplashTest, AboutFormInEnglishAndPolish) {
  // English runs first, since the Polish file stays loaded once the second round has loaded it.
  for (const bool polish : {false, true}) {
    if (polish) {
      ASSERT_TRUE(lang::LangManager().LoadLanguage(std::string(kLangDir) + "polish.lng"));
    }
    Tspls form(kAboutHeight, &Clock);
    std::vector<std::string> opened;
    // Replacing the opener records addresses instead of starting a browser.
    form.OpenAddress = [&](const std::string& address) { opened.push_back(address); };
    form.show();
    EXPECT_FALSE(Clock.Tick);
    EXPECT_EQ(form.height(), 397);
    EXPECT_FALSE(form.Progress()->isVisible());
    EXPECT_EQ(form.Picture()->height(), 115);
    EXPECT_EQ(form.TranslatedLabel()->isVisible(), polish);
    EXPECT_TRUE(form.TemplatesLink()->text().contains("href=\"https://"));
    EXPECT_TRUE(form.Credits()->isReadOnly());
    EXPECT_TRUE(form.Credits()->toPlainText().contains("Little CMS"));
    EXPECT_EQ(form.OkButton()->text().toStdString(), lang::LangConstant("dlgok"));
    // The signal is sent by hand with an address that the label never offered. The form has to
    // check it again, so only the update address ends up in opened.
    emit form.TemplatesLink()->linkActivated("file:///etc/passwd");
    emit form.UpdateLink()->linkActivated(QString::fromStdString(lang::LangConstant("update")));
    EXPECT_EQ(opened, std::vector<std::string>{lang::LangConstant("update")});
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
}

TEST_F(SplashTest, SplashOnItsOwnTimerEndsByItself) {
  Tspls form(kSplashHeight);
  // 25 ticks of 100 ms and the wait of 100 ms make up the 2.6 seconds. The shot below is bound to
  // the form, so it is dropped when the form is destroyed and cannot touch these locals later.
  bool watchdog = false;
  // A splash that never closed would hang the test: give up well after its 2.6 seconds.
  QTimer::singleShot(15000, &form, [&] {
    watchdog = true;
    form.reject();
  });
  form.exec();
  EXPECT_FALSE(watchdog);
  EXPECT_EQ(form.Progress()->value(), 100);
  EXPECT_FALSE(form.State().TimerEnabled());
}

// The pictures stay in the build tree (test-artefacts/welcome/) to be looked at.
TEST_F(SplashTest, BothUsesInEnglishAndPolishWithEveryCaptionWhole) {
  const std::string folder = VISTREL_BINARY_DIR "/test-artefacts/welcome";
  std::filesystem::create_directories(folder);
  for (const char* language : {"english", "polish"}) {
    ASSERT_TRUE(lang::LangManager().LoadLanguage(std::string(kLangDir) + language + ".lng"));
    for (const int32_t height : {kSplashHeight, kAboutHeight}) {
      Tspls form(height, &Clock);
      form.show();
      // Twelve ticks bring the splash to 48, so its picture shows a half-filled bar. The about box
      // has no timer and ignores them.
      Clock.Run(12);
      QApplication::processEvents();
      for (QLabel* label : form.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        // A label narrower than its size hint would cut its caption, which longer translations can
        // cause.
        EXPECT_GE(label->width(), label->sizeHint().width()) << language << ": " << label->text().toStdString();
        // A text that still begins with "spls." is a caption key that was not replaced by words.
        EXPECT_FALSE(label->text().contains('.') && label->text().startsWith("spls.")) << label->text().toStdString();
      }
      const std::string name = std::string(height == kAboutHeight ? "about-" : "splash-") + language + ".png";
      EXPECT_TRUE(form.grab().save(QString::fromStdString(folder + "/" + name)));
    }
  }
}

}  // namespace
}  // namespace vistrel::app
