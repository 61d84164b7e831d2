// TdtpGroupShape: a shape whose children are the shapes grouped in it; they follow a resize of the
// group by their anchors. It is an effect shape, so a group carries effects like any visible shape.
#pragma once

#include "docengine/model/dtpEffectShape.h"

namespace vistrel {

class TdtpGroupShape : public TdtpEffectShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpGroupShape();

  // Called on a new group placed on the document's current page: takes the page's selected
  // top-level shapes in, keeping their order and their places on the page, fits itself around
  // them and becomes selected. Nothing without a document.
  void Group();
  // Puts the children back onto the page right after the group, in their order, each at its page
  // position and angle, selected. The emptied group stays where it is. Nothing without a document.
  void Ungroup();
};

}  // namespace vistrel
