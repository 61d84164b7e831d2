// test-label: kitstart
// This program references no shape, resource or raster unit of the kit: only the registries'
// look-ups by name. A class that registered from a static initialiser would be dropped here by
// the static linker and read back as a plain shape.
#include <gtest/gtest.h>

#include <memory>

#include "docengine/model/dtpShape.h"
#include "docengine/raster/dtpRasterFormats.h"
#include "docengine/resources/dtpResource.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {
namespace {

TEST(KitStart, EveryClassIsFoundByNameWithoutBeingReferenced) {
  for (const char* name : {"TdtpShape", "TdtpPage", "TdtpGroupShape"})
    EXPECT_STREQ(ShapeClassByName(name)->ClassName, name);
  EXPECT_STREQ(ShapeClassByName("TdtpNoSuchShape")->ClassName, "TdtpShape");

  bool bitmapResource = false;
  for (const TdtpResourceClass* c : RegisteredResourceClasses())
    bitmapResource = bitmapResource || c->ClassName == "TdtpBitmapResource";
  EXPECT_TRUE(bitmapResource);
  EXPECT_NE(RasterClassByFileName("card.vez"), nullptr);
}

TEST(KitStart, AGroupReadByClassNameKeepsItsChildren) {
  xml::TNativeXml doc;
  xml::TXmlNode* root = doc.GetRoot();
  root->SetName("Shape");
  xml::TXmlNode* child = root->NodeNew("Shape");
  child->WriteAttributeInteger("Index", 1);
  child->WriteString("ClassName", "TdtpGroupShape");
  child->WriteFloat("DocWidth", 10);

  std::unique_ptr<TdtpShape> group = TdtpShape::CreateFromXml(ShapeClassByName("TdtpGroupShape"), root);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->ClassName(), "TdtpGroupShape");
  ASSERT_EQ(group->GetShapeCount(), 1);
  EXPECT_EQ(group->GetShapes(0)->ClassName(), "TdtpGroupShape");
}

}  // namespace
}  // namespace vistrel
