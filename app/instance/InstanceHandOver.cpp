/*
 * Turns command-line names into bytes and back, in two layers. The sender encodes the names into a
 * block and frames it with tag and length; the receiver feeds arriving bytes to a reader until a
 * message is whole, then turns it into a request by its tag. Numbers are built byte by byte, so
 * the host's byte order does not matter.
 */
#include "app/instance/InstanceHandOver.h"

#include "platform/rtl/SysUtils.h"

namespace vistrel::app {
namespace {

const char* const kInvalidBlock = "Invalid data structure passed in WM_COPYDATA";

void putUnit(std::vector<uint8_t>& out, char16_t unit) {
  out.push_back(static_cast<uint8_t>(unit & 0xFF));
  out.push_back(static_cast<uint8_t>(unit >> 8));
}

void putUint32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t readUint32(const uint8_t* p) {
  // Each byte is widened first: as a plain int, a top byte of 0x80 or more shifted by 24 would
  // reach the sign bit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::vector<uint8_t> EncodeCommandLine(const std::vector<std::string>& names) {
  std::vector<uint8_t> block;
  for (const std::string& name : names) {
    // An empty name would read as the end of the list.
    if (name.empty()) continue;
    for (char16_t unit : rtl::Utf8ToUtf16(name)) putUnit(block, unit);
    putUnit(block, 0);
  }
  // For the one name "ab" the block is 61 00 62 00 00 00 00 00; without names it is this zero unit
  // alone.
  putUnit(block, 0);
  return block;
}

std::vector<std::string> DecodeCommandLine(const uint8_t* data, size_t size) {
  if (size % 2 != 0 || size < 2) throw EHandOverError(kInvalidBlock);
  const size_t units = size / 2;
  auto unitAt = [data](size_t i) { return char16_t(data[2 * i] | data[2 * i + 1] << 8); };
  std::vector<std::string> names;
  size_t i = 0;
  while (true) {
    if (i >= units) throw EHandOverError(kInvalidBlock);  // no final zero
    if (unitAt(i) == 0) break;
    std::u16string name;
    while (i < units && unitAt(i) != 0) name.push_back(unitAt(i++));
    if (i >= units) throw EHandOverError(kInvalidBlock);  // a name without its zero
    ++i;
    names.push_back(rtl::Utf16ToUtf8(name));
  }
  return names;
}

std::vector<uint8_t> FrameMessage(const THandOverMessage& message) {
  std::vector<uint8_t> frame;
  frame.reserve(8 + message.Data.size());
  putUint32(frame, message.Tag);
  putUint32(frame, static_cast<uint32_t>(message.Data.size()));
  frame.insert(frame.end(), message.Data.begin(), message.Data.end());
  return frame;
}

std::optional<THandOverMessage> THandOverReader::Feed(const uint8_t* data, size_t size) {
  // One reader gives one message: later calls return nothing, and bytes received beyond the
  // message are dropped with the buffer.
  if (FDone) return std::nullopt;
  FBuffer.insert(FBuffer.end(), data, data + size);
  if (FBuffer.size() < 8) return std::nullopt;
  const uint32_t count = readUint32(FBuffer.data() + 4);
  // Checked as soon as the 8 header bytes are in, so a huge count is refused without waiting for
  // the bytes it announces.
  if (count > MaxHandOverBytes) {
    FDone = true;
    FBuffer.clear();
    throw EHandOverError(kInvalidBlock);
  }
  if (FBuffer.size() < 8 + size_t(count)) return std::nullopt;
  THandOverMessage message;
  message.Tag = readUint32(FBuffer.data());
  message.Data.assign(FBuffer.begin() + 8, FBuffer.begin() + 8 + count);
  FDone = true;
  FBuffer.clear();
  return message;
}

THandOverRequest ReadHandOver(const THandOverMessage& message) {
  THandOverRequest request;
  // The Data of an activation message is not looked at.
  if (message.Tag == WM_ACTIVATEINSTANCE) {
    request.Activate = true;
  } else if (message.Tag == CopyDataTag) {
    request.Names = DecodeCommandLine(message.Data.data(), message.Data.size());
  } else {
    throw EHandOverError(kInvalidBlock);
  }
  return request;
}

}  // namespace vistrel::app
