// What the picture decoder targets share: one decode through a codec, and seeds the codec's own
// writer makes of a few small pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/ImageCodec.h"

namespace vistrel::fuzz {

// Decodes the bytes with codec (no detection first: the decoder itself must refuse what is no
// picture of its kind) with the reading parameters given.
void DecodePicture(const imaging::TImageCodec& codec, const uint8_t* data, size_t size,
                   const imaging::TIOParams& params = {});

// The codec's files of small pictures (odd sizes, 1 x 1, with and without alpha), once for each set
// of writing parameters.
std::vector<std::string> PictureSeeds(const imaging::TImageCodec& codec,
                                      const std::vector<imaging::TIOParams>& writeParams = {{}});

// The files of tests/data/pictureformats/ other programs wrote, for the read-only codecs: each of
// names, relative to that folder.
std::vector<std::string> PictureFileSeeds(const std::vector<std::string>& names);

// For the codecs the picture reader runs: the reader's deadline well inside the fuzzer's timeout,
// and one decode. The program aborts at its first input when the reader is not found.
void DecodeInReader(const imaging::TImageCodec& codec, const uint8_t* data, size_t size);

}  // namespace vistrel::fuzz
