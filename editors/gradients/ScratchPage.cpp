/*
 * Makes the document first, since Page() needs its current page, then sizes that page.
 */
#include "editors/gradients/ScratchPage.h"

namespace vistrel::editors {

TScratchPage::TScratchPage() {
  FDocument.New();
  FQuiet.emplace(FDocument);
  Page().SetIsDefaultPage(false);
  Page().SetPageWidth(130);
  Page().SetPageHeight(130);
}

}  // namespace vistrel::editors
