// Makes the frame of a frame class. Classes whose frames have not been built yet get the frame
// they descend from: TfrShape for the shape frames.
#pragma once

#include <memory>

#include "editors/FrameBase.h"
#include "editors/FrameClasses.h"

namespace vistrel::editors {

std::unique_ptr<TfrBase> CreateFrame(TFrameClass frameClass, IFrameHost& host, QWidget* parent = nullptr);

}  // namespace vistrel::editors
