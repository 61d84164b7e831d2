// The "Selection" text of the clipboard pasted into a document, then the paste undone.
#include <memory>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpShape.h"
#include "fuzz/FuzzTarget.h"

namespace {

using namespace vistrel;

std::unique_ptr<TdtpShape> box(float left, const char* name) {
  auto s = std::make_unique<TdtpShape>();
  s->SetDocBounds(left, 2, 10, 6);
  s->SetName(name);
  return s;
}

void read(const uint8_t* data, size_t size) {
  TdtpDocument doc;
  doc.SetUseClipboard(false);
  // The document already holds a shape of its own, so the paste never meets an empty one.
  doc.ShapeAdd(box(0, "mine"));
  // Undo is called only when the paste reports more than zero.
  if (doc.SelectionFromXmlString(std::string(fuzz::AsText(data, size))) > 0) doc.Undo();
}

std::vector<std::string> seeds() {
  TdtpDocument doc;
  doc.SetUseClipboard(false);
  for (const char* name : {"a", "b", "c"}) doc.GetShapes(doc.ShapeAdd(box(12, name)))->SetSelected(true);
  std::vector<std::string> all = {doc.SelectionToXmlString()};
  // With the first shape deselected, Group works on the other two. Selecting the first again puts
  // a plain shape into the second text's selection.
  doc.GetShapes(0)->SetSelected(false);
  doc.Group();
  doc.GetShapes(0)->SetSelected(true);
  all.push_back(doc.SelectionToXmlString());
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
