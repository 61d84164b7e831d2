// The resource whose decoded object is a 32-bit bitmap: pictures of picture shapes, masks, textures
// and the document's background. Its stream holds the picture in the format its FileName's
// extension names; what cannot be read or written in that format is kept as VEZ. A picture linked
// from a file keeps the file's name all the same, so its stream is decoded by content.
#pragma once

#include <cstdint>
#include <string>

#include "docengine/resources/dtpResource.h"
#include "platform/gr32/GR32.h"

namespace vistrel {

class TdtpBitmapResource : public TdtpResource {
 public:
  TdtpBitmapResource() = default;
  ~TdtpBitmapResource() override;

  static const TdtpResourceClass& ClassInfo();
  const char* GetClassName() const override { return "TdtpBitmapResource"; }

  // The decoded bitmap (decoded now when needed); nullptr when there is nothing to decode. Valid
  // while an access is held. Decoding failures pass on; the resource can be asked again.
  gr32::TBitmap32* GetBitmap();
  // A copy of value becomes the picture (a resource without a name gets ".vez"); nullptr clears
  // the resource.
  void SetBitmap(const gr32::TBitmap32* value);
  void LoadFromBitmap(const gr32::TBitmap32* ABitmap, const std::string& AExtension);
  // Owners call it after drawing into the bitmap.
  virtual void BitmapChanged();

 protected:
  void ObjectToStream() override;
  void ObjectFromStream() override;
  void FileToStream() override;
  // Width x height x 4 of the held bitmap.
  int64_t GetObjectSize() override;
  // Not when the stream went VEZ for a file of another format.
  bool StreamFitsExternalFile() override;

 private:
  gr32::TBitmap32* heldBitmap() const;
};

}  // namespace vistrel
