// The document's store of embedded fonts as the kernel sees it: the document owns one, saves it as
// "Fonts.dat", reads it back and clears it. The font cache itself (shapes/dtpFontManager) registers
// the class the document creates, at the kit's start-up.
#pragma once

#include <memory>

namespace vistrel::rtl {
class TStream;
}

namespace vistrel {

class TdtpFontStore {
 public:
  virtual ~TdtpFontStore() = default;
  // Writes the whole store to S.
  virtual void SaveToStream(rtl::TStream& S) = 0;
  // Reads a stored font list from S and adds its fonts to those held.
  virtual void LoadFromStream(rtl::TStream& S) = 0;
  // Drops every font.
  virtual void ClearFontList() = 0;
  // Every page is loaded: the uses counted now are all the design has, so a font read from a
  // stored list may go like any other once it has none.
  virtual void CountStoredFontsAsUsed() {}
};

using TdtpFontStoreFactory = std::unique_ptr<TdtpFontStore> (*)();

// The class every new document's store is made from (the last one registered).
void RegisterFontStoreClass(TdtpFontStoreFactory factory);
// A new store of the registered class, or nil when none is registered.
std::unique_ptr<TdtpFontStore> NewFontStore();

}  // namespace vistrel
