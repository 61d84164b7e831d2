// A card design in a document with the shared state and its design files, in a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/AppState.h"
#include "app/files/DesignFiles.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::test {

struct TDesignFixture : ::testing::Test {
  TempDir dir;
  app::TAppState state;
  TdtpDocument doc;
  app::TDesignFiles files{doc, state};
  int refreshes = 0;

  void SetUp() override {
    state.DesignStorage = std::make_unique<TsdStorage>();
    doc.SetBounds(0, 0, 800, 600);
    files.Steps().RefreshWindow = [this] { ++refreshes; };
    makeCard(90, 50);
  }

  // The first top-level shape of that name on the page, read as needed; nil for none.
  TdtpShape* named(int32_t page, const std::string& name) {
    TdtpPage* p = doc.GetPages(page);
    p->LoadPageAsNeeded();
    for (int32_t i = 0; i < p->GetShapeCount(); ++i)
      if (p->GetShapes(i)->GetName() == name) return p->GetShapes(i);
    return nullptr;
  }

  // A fresh two-page design of width x height mm with a red rectangle "marker" on its first page.
  void makeCard(float width, float height) {
    doc.New();
    doc.SetPageCount(2);
    doc.SetDefaultPageWidth(width);
    doc.SetDefaultPageHeight(height);
    for (int32_t p = 0; p < 2; ++p) {
      doc.GetPages(p)->SetPageWidth(width);
      doc.GetPages(p)->SetPageHeight(height);
    }
    doc.SetCurrentPageIndex(0);
    auto marker = std::make_unique<TdtpRectangleShape>();
    marker->SetName("marker");
    marker->SetDocBounds(width - 12, height - 12, 10, 10);
    marker->SetFillColor(0x0000FF);
    doc.GetPages(0)->ShapeAdd(std::move(marker));
    doc.SetModified(false);
    state.BleedMm = 0;
    state.BrowserMode.clear();
    refreshes = 0;
  }
};

}  // namespace vistrel::test
