// A document with a few shapes built in the test, for the frames' tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpCommand.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "platform/lang/LangManager.h"
#include "tests/support/FakeHost.h"

namespace vistrel::test {

// The English constants, read once for the program.
class TEnglishEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"); }
};
inline ::testing::Environment* const gEnglishEnvironment =
    ::testing::AddGlobalTestEnvironment(new TEnglishEnvironment);

struct TFrameFixture {
  FakeHost host;
  TdtpDocument doc;

  TFrameFixture() { doc.SetHost(&host); }

  template <class T = TdtpRectangleShape>
  T* add(const std::string& name, float left = 10, float top = 10, float width = 20, float height = 10,
         bool selected = true) {
    auto shape = std::make_unique<T>();
    shape->SetDocBounds(left, top, width, height);
    shape->SetName(name);
    T* raw = shape.get();
    doc.ShapeAdd(std::move(shape));
    raw->SetSelected(selected);
    return raw;
  }

  // Undo steps: a step begins at a record that does not include the one before it.
  int32_t steps() const {
    int32_t n = 0;
    for (int32_t i = 0; i < doc.GetUndoCount(); ++i)
      if (!doc.GetUndos(i)->GetIncludePrev()) ++n;
    return n;
  }
  void clearUndo() { doc.UndoClear(); }
};

// The names of shapes in order.
inline std::string names(const std::vector<TdtpShape*>& shapes) {
  std::string s;
  for (const TdtpShape* shape : shapes) s += shape->GetName();
  return s;
}

}  // namespace vistrel::test
