/*
 * Builds undo and redo records and measures them. A record owns its payload stream, and both the
 * stream constructor and a later replacement go through SetStream, so the payload starts at
 * position 0.
 */
#include "docengine/model/dtpCommand.h"

#include "platform/rtl/Streams.h"

namespace vistrel {

TdtpCommand::TdtpCommand() = default;

TdtpCommand::TdtpCommand(TdtpCommandType command, int32_t ref) : FCommand(command), FRef(ref) {}

TdtpCommand::TdtpCommand(TdtpCommandType command, int32_t ref, std::string prop, std::string value)
    : FCommand(command), FRef(ref), FProp(std::move(prop)), FValue(std::move(value)) {}

TdtpCommand::TdtpCommand(TdtpCommandType command, int32_t ref, std::string prop, std::string value,
                         std::unique_ptr<rtl::TMemoryStream> stream)
    : FCommand(command), FRef(ref), FProp(std::move(prop)), FValue(std::move(value)) {
  SetStream(std::move(stream));
}

TdtpCommand::~TdtpCommand() = default;

void TdtpCommand::SetStream(std::unique_ptr<rtl::TMemoryStream> v) {
  FStream = std::move(v);
  if (FStream) FStream->SetPosition(0);
}

int64_t TdtpCommand::GetSize() const {
  // Characters, not bytes: a UTF-8 continuation byte is no character of its own.
  auto chars = [](const std::string& s) {
    int64_t n = 0;
    // The mask keeps the top two bits, which are 10 in a continuation byte: "é" is C3 A9, where C3
    // gives C0 and counts, and A9 gives 80 and does not.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  };
  return chars(FProp) + chars(FValue) + 4 + (FStream ? FStream->GetSize() : 0);
}

}  // namespace vistrel
