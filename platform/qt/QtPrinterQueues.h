// The installed print queues as Qt Print Support sees them (on Linux, CUPS's destinations): names,
// the default, the papers with their printable areas, resolutions, duplex and colour.
#pragma once

#include <vector>

#include "platform/print/CupsPrinter.h"

namespace vistrel::qt {

std::vector<print::TPrinterQueue> InstalledPrinterQueues();

}  // namespace vistrel::qt
