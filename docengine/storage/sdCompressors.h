// Byte-stream packing without outside libraries. Delta coding turns smooth image planes into small
// values, frequency-class coding gives the most frequent values short codes, and run-length coding
// removes the runs the first class coding leaves behind. The chain of all of them stores VEZ planes
// and the packed blobs of XML elements; the byte-plane split prepares bitmaps for it.
//
// Every stage works on caller-provided buffers sized by the bound functions below. Encoders trust
// their input; decoders treat theirs as outside data: a damaged block throws ECompressorError and
// decoding never reads outside the block nor writes past the destination's capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace vistrel {

// A packed block that this encoder cannot have written (truncated, lying counts or offsets), or a
// source too large for the block's 32-bit fields.
class ECompressorError : public EVistrelError {
 public:
  explicit ECompressorError(const std::string& message) : EVistrelError(message) {}
};

// Largest frequency-class block for count symbols: header, all 256 ranks, and at most one further
// byte per symbol besides the 2-bit class codes.
size_t classEncodeBound(size_t count);
// Largest run-length stream for count bytes (patterns like "aaabbb" grow by a third).
size_t rleEncodeBound(size_t count);
// Largest buffer any stage of the chain needs for a source of count bytes.
size_t CompressBound(size_t count);

// destination[i] = source[i] - source[i - 1] (mod 256), source[-1] = 0. The buffers may be the same.
// Result 0; -2 for a missing source, -3 for a missing destination.
int32_t DeltaEncode(const uint8_t* source, size_t count, uint8_t* destination);
// destination[i] = source[0] + ... + source[i] (mod 256); in place allowed; results as DeltaEncode.
int32_t DeltaDecode(const uint8_t* source, size_t count, uint8_t* destination);

// Writes one frequency-class block of count symbols (at most classEncodeBound(count) bytes) and its
// length. The source is left unchanged. Throws ECompressorError when count does not fit the block's
// 32-bit fields.
void ClassEncode(const uint8_t* source, size_t count, uint8_t* destination, size_t& outLength);
// Decodes the block of length bytes into destination (capacity bytes) and gives the symbol count.
// The block is not changed. Throws ECompressorError on damage or when the block holds more than
// capacity symbols.
void ClassDecode(const uint8_t* block, size_t length, uint8_t* destination, size_t capacity,
                 size_t& outCount);

// Writes the run-length stream of count bytes (at most rleEncodeBound(count)) and its length.
void RleEncode(const uint8_t* source, size_t count, uint8_t* destination, size_t& outLength);
// Decodes all length bytes of a run-length stream into destination (capacity bytes) and gives the
// number of bytes produced. Throws ECompressorError when an item runs past the stream or past
// capacity, or uses a control byte the encoder never writes.
void RleDecode(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
               size_t& outCount);

// DeltaEncode in place on the source (which is changed), then ClassEncode into destination.
void PackBytes(uint8_t* source, size_t count, uint8_t* destination, size_t& outLength);
// ClassDecode into destination, then DeltaDecode in place over the decoded bytes.
void UnpackBytes(const uint8_t* block, size_t length, uint8_t* destination, size_t capacity,
                 size_t& outCount);

// Byte k of every group of stride bytes goes to plane k; the count mod stride bytes after the last
// full group stay at the end. The buffers may overlap. Result 0; -4 for a stride outside 1..8 or a
// missing buffer.
int32_t SplitBytePlanes(const uint8_t* source, uint8_t* destination, size_t count, int32_t stride);
// The inverse of SplitBytePlanes, with the same results.
int32_t JoinBytePlanes(const uint8_t* source, uint8_t* destination, size_t count, int32_t stride);

// The whole chain (delta, classes, run lengths, classes) over count bytes; the source is not
// changed. The result is the block callers store.
std::vector<uint8_t> packChain(const uint8_t* source, size_t count);
// The reverse chain. Gives exactly sourceSize bytes or throws ECompressorError. Its working space
// is bounded by sourceSize (about three times it), never by counts read from the block.
std::vector<uint8_t> unpackChain(const uint8_t* block, size_t length, size_t sourceSize);
// The same into result, whose memory is reused: a caller reading block after block keeps one
// buffer and pays for its pages once. result holds exactly sourceSize bytes, or is empty after a
// throw.
void unpackChain(const uint8_t* block, size_t length, size_t sourceSize, std::vector<uint8_t>& result);

}  // namespace vistrel
