// test-label: firstuse
// Every skin keeps its text readable: each text colour against the background it is drawn on
// (window, base, button, highlight, tool tip, menus, disabled texts) has a contrast of at least
// 4.5 : 1 by the WCAG formula.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QPalette>
#include <cmath>

#include "app/settings/SkinManager.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::app {
namespace {

double luminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(SkinContrast, EveryPairOfEverySkinIsReadable) {
  TSkinManager skins;
  skins.SetSkinDirectory(VISTREL_SOURCE_DIR "/resources/skins");
  skins.Activate();
  const std::vector<std::string> names = skins.GetSkinNames();
  ASSERT_GE(names.size(), 3u);
  using R = QPalette::ColorRole;
  const std::pair<R, R> pairs[] = {{R::WindowText, R::Window}, {R::Text, R::Base},
                                   {R::ButtonText, R::Button}, {R::HighlightedText, R::Highlight},
                                   {R::ToolTipText, R::ToolTipBase}, {R::WindowText, R::Button},
                                   {R::Text, R::Window}};
  for (const std::string& name : names) {
    ASSERT_TRUE(skins.SetSkinName(name));
    const QPalette p = skins.CurrentPalette();
    for (const auto& [text, back] : pairs)
      EXPECT_GE(contrast(p.color(QPalette::Active, text), p.color(QPalette::Active, back)), 4.5)
          << name << ": role " << int(text) << " on " << int(back);
    for (R text : {R::WindowText, R::Text, R::ButtonText})
      for (R back : {R::Window, R::Base, R::Button})
        EXPECT_GE(contrast(p.color(QPalette::Disabled, text), p.color(QPalette::Active, back)), 4.5)
            << name << ": disabled role " << int(text) << " on " << int(back);

    // The menu bar as the skin draws it: the pixels farthest from its background are its text.
    QMenuBar bar;
    bar.setPalette(p);
    if (!skins.CurrentStyleSheet().isEmpty()) bar.setStyleSheet(skins.CurrentStyleSheet());
    bar.addMenu("File");
    bar.addMenu("Help");
    bar.resize(300, 30);
    const QImage shot = bar.grab().toImage();
    const QColor background = shot.pixelColor(shot.width() - 3, shot.height() / 2);
    double best = 1;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width() / 3; ++x) best = std::max(best, contrast(shot.pixelColor(x, y), background));
    EXPECT_GE(best, 4.5) << name << ": the menu bar";
  }
}

}  // namespace
}  // namespace vistrel::app
