#include "docengine/model/dtpFontStore.h"

#include "shapes/dtpKit.h"

namespace vistrel {
namespace {

TdtpFontStoreFactory& registeredFactory() {
  static TdtpFontStoreFactory factory = nullptr;
  return factory;
}

}  // namespace

void RegisterFontStoreClass(TdtpFontStoreFactory factory) {
  StartKit();
  registeredFactory() = factory;
}

std::unique_ptr<TdtpFontStore> NewFontStore() {
  StartKit();
  TdtpFontStoreFactory factory = registeredFactory();
  return factory ? factory() : nullptr;
}

}  // namespace vistrel
