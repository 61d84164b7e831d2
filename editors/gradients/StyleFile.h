// Text style files (".vsy"): one zlib stream (RFC 1950, default level, from byte 0) of an XML text
// whose root without a name holds one "Effect" element per saved effect, "Index" counting from 1;
// a 100 x 100 JPEG preview "<name>.jpg" lies beside it. No toolkit.
//
// Reading also takes the plain text of older files, found by "<Effec" or "<Class" at bytes 3 to 8
// (after a byte-order mark) or at the start; a "<Class" text is the bare elements of one effect.
// The byte-order mark and declaration go before the text is re-wrapped, and a style is read, and
// each of its effects made, before any effect of a shape changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docengine/model/dtpEffectShape.h"
#include "platform/rtl/Exceptions.h"

namespace vistrel::xml {
class TNativeXml;
}

namespace vistrel::editors {

class EStyleFileError : public EVistrelError {
 public:
  explicit EStyleFileError(const std::string& message) : EVistrelError(message) {}
};

// A style is a few effects; a texture's picture is the largest thing one may carry.
constexpr size_t MaxStyleFileBytes = 16u << 20;
constexpr size_t MaxStyleTextBytes = 32u << 20;

// Picture recipes and transparency: the leading effects a loaded style leaves in place.
bool IsHiddenEffect(const TdtpEffect& effect);

// The style text of the shape: its effects but the hidden ones and CMYK proofing (which belong to
// the shape, not to its look), numbered again from 1, and nothing else, with the declaration.
std::string StyleTextOf(TdtpEffectShape& shape);
// The text deflated into the file through a temporary file; EFCreateError when the folder refuses.
void WriteStyleFile(std::string_view text, const std::string& fileName);

// The style's XML (root "Stylik", its "Effect" children) from a file's bytes; EStyleFileError
// "Damaged style file" otherwise.
std::unique_ptr<xml::TNativeXml> ParseStyle(std::string_view bytes);
// The effects of a parsed style, made and read, in stored order; at most MaxStoredEffects.
std::vector<std::unique_ptr<TdtpEffect>> MakeStyleEffects(const xml::TNativeXml& style);
// Both of the above from a file; the message names the file.
std::vector<std::unique_ptr<TdtpEffect>> ReadStyleFile(const std::string& fileName);

// Replaces every effect of the shape but the hidden ones (which stay, in their order) by the effects.
void ReplaceStyleEffects(TdtpEffectShape& shape, std::vector<std::unique_ptr<TdtpEffect>> effects);
// Reads the file whole, then replaces the shape's style as one undo step of its document. A file
// that cannot be read raises EStyleFileError and changes nothing.
void LoadStyleOnto(TdtpEffectShape& shape, const std::string& fileName);

}  // namespace vistrel::editors

namespace vistrel::gr32 {
class TBitmap32;
}

namespace vistrel::editors {

// A 100 x 100 JPEG of the picture's middle laid over white (nil: all white).
void SavePreviewJpeg(const gr32::TBitmap32* picture, int32_t curb, const std::string& fileName);

// Saving the focused shape's style: a copy of it on a scratch 130 x 130 mm page (a text as "Aa" in
// bold Tahoma at 275 pt) gives the preview "<name>.jpg"; the copy's effects, as StyleTextOf keeps
// them, the file. A cropped picture is previewed on samplePicture (the sample "face.jpg") when that
// file opens, not on the user's own picture. progress hears the steps 1 to 9 of 10.
void SaveStyle(TdtpShape& focused, const std::string& fileName,
               const std::function<void(int32_t)>& progress = {}, const std::string& samplePicture = {});

}  // namespace vistrel::editors
