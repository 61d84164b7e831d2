// TdtpPlaceHolder: the group a shape's CreatePlaceholder puts first among its children, a white
// rectangle with "Place image here". Not in the class registry: a stored placeholder reads back as
// whatever its element names.
#pragma once

#include "docengine/model/dtpGroupShape.h"

namespace vistrel {

// Makes TdtpPlaceHolder the class CreatePlaceholder builds.
void RegisterPlaceHolderUnit();

class TdtpPlaceHolder : public TdtpGroupShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpPlaceHolder();
};

}  // namespace vistrel
