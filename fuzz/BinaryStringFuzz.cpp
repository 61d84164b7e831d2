// A shape's binary string (the archive streams it carries and its element), as undo and paste hand
// it to a shape of the document: taken apart, loaded into a plain shape or a group, written again.
#include <memory>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpGroupShape.h"
#include "docengine/model/dtpShape.h"
#include "fuzz/FuzzTarget.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  const std::string value(fuzz::AsText(data, size));
  ParseBinaryString(value);
  TdtpDocument doc;
  // The length picks the class, so that one input always reads the same way.
  std::unique_ptr<TdtpShape> made;
  if (size % 2) {
    made = std::make_unique<TdtpGroupShape>();
  } else {
    made = std::make_unique<TdtpShape>();
  }
  TdtpShape* shape = doc.GetShapes(doc.ShapeAdd(std::move(made)));
  shape->SetAsBinaryString(value);
  (void)shape->GetAsBinaryString();
}

std::unique_ptr<TdtpShape> box(float left, const char* name) {
  auto s = std::make_unique<TdtpShape>();
  s->SetDocBounds(left, 2, 10, 6);
  s->SetName(name);
  return s;
}

std::vector<std::string> seeds() {
  TdtpDocument doc;
  TdtpShape* plain = doc.GetShapes(doc.ShapeAdd(box(1, "plain")));
  plain->SetDocBoundsAndAngle(1, 2, 10, 6, 30);
  for (const char* name : {"a", "b"}) doc.GetShapes(doc.ShapeAdd(box(20, name)))->SetSelected(true);
  doc.Group();
  std::vector<std::string> all = {plain->GetAsBinaryString(), doc.GetShapes(1)->GetAsBinaryString()};
  // With a picture stream it carries along.
  TdtpBinaryString parts = ParseBinaryString(all.front());
  parts.Streams.emplace_back("TMP0000001.vez", std::string("VEZ\0", 4) + std::string(20, '\0'));
  all.push_back(MakeBinaryString(parts));
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
