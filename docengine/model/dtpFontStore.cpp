/*
 * Holds one factory pointer for the whole program, through which documents get their font store
 * without the kernel knowing the class behind it.
 */
#include "docengine/model/dtpFontStore.h"

#include "docengine/dtpKitStart.h"
#include "platform/rtl/SafeAssert.h"

namespace vistrel {
namespace {

// A function-local static is ready at the first call, whatever order the units initialize in.
TdtpFontStoreFactory& registeredFactory() {
  static TdtpFontStoreFactory factory = nullptr;
  return factory;
}

}  // namespace

void RegisterFontStoreClass(TdtpFontStoreFactory factory) {
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());
  registeredFactory() = factory;
}

std::unique_ptr<TdtpFontStore> NewFontStore() {
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());
  TdtpFontStoreFactory factory = registeredFactory();
  return factory ? factory() : nullptr;
}

}  // namespace vistrel
