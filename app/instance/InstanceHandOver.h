// What a second start hands to the running instance: the names of its command line as one block
// (each name in UTF-16 code units followed by a zero unit, then one more zero unit), and the
// frame that carries a block or the activation request over the per-user local socket. No toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace vistrel::app {

class EHandOverError : public EVistrelError {
 public:
  explicit EHandOverError(const std::string& message) : EVistrelError(message) {}
};

// The tag of a block of names.
inline constexpr uint32_t CopyDataTag = 0xDE1F1DAB;
// The tag of the activation request (no block).
inline constexpr uint32_t WM_ACTIVATEINSTANCE = 0x0400 + 1;
// A frame longer than this is not ours: the command line of one start never comes near it.
inline constexpr uint32_t MaxHandOverBytes = 1u << 20;

// The block for names given in UTF-8 (empty ones left out): 2 x (sum of (UTF-16 length + 1) + 1) bytes, little-endian.
std::vector<uint8_t> EncodeCommandLine(const std::vector<std::string>& names);
// The names of a block, in UTF-8. The walk never leaves the bytes received; a block of odd length,
// a name without its zero unit or a list without its final zero raises EHandOverError "Invalid data
// structure passed in WM_COPYDATA", and then no name is given back.
std::vector<std::string> DecodeCommandLine(const uint8_t* data, size_t size);

// One message on the socket: tag (uint32), byte count (uint32), that many bytes; little-endian.
struct THandOverMessage {
  uint32_t Tag = 0;
  std::vector<uint8_t> Data;
};
std::vector<uint8_t> FrameMessage(const THandOverMessage& message);

// Collects a message from the bytes as they arrive.
class THandOverReader {
 public:
  // Takes bytes; the message once it is complete. EHandOverError for a byte count above
  // MaxHandOverBytes (the reader is then spent).
  std::optional<THandOverMessage> Feed(const uint8_t* data, size_t size);

 private:
  std::vector<uint8_t> FBuffer;
  bool FDone = false;
};

// What the running instance does with a message: the names to open for CopyDataTag (decoded, see
// DecodeCommandLine), none for WM_ACTIVATEINSTANCE; any other tag raises EHandOverError "Invalid
// data structure passed in WM_COPYDATA".
struct THandOverRequest {
  bool Activate = false;
  std::vector<std::string> Names;
};
THandOverRequest ReadHandOver(const THandOverMessage& message);

}  // namespace vistrel::app
