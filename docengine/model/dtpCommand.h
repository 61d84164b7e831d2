// Undo records of the document: what to perform, on which shape (by session reference), with
// which property and value, and an optional binary payload (a shape or effect to restore).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vistrel {

namespace rtl {
class TMemoryStream;
}

// What an undo or redo record performs.
enum class TdtpCommandType {
  cmdSetProp,
  cmdShapeDelete,
  cmdShapeInsert,
  cmdEffectDelete,
  cmdEffectInsert,
  cmdEffectSetProp,
  // Two children of the shape change places; Value holds their indexes, "i,j".
  cmdShapeExchange,
  // Two effects of the shape change places; Value holds their indexes, "i,j".
  cmdEffectExchange
};
using enum TdtpCommandType;

class TdtpCommand {
 public:
  TdtpCommand();
  TdtpCommand(TdtpCommandType command, int32_t ref);
  TdtpCommand(TdtpCommandType command, int32_t ref, std::string prop, std::string value);
  // Takes the stream and rewinds it.
  TdtpCommand(TdtpCommandType command, int32_t ref, std::string prop, std::string value,
              std::unique_ptr<rtl::TMemoryStream> stream);
  ~TdtpCommand();
  TdtpCommand(const TdtpCommand&) = delete;
  TdtpCommand& operator=(const TdtpCommand&) = delete;

  TdtpCommandType GetCommand() const { return FCommand; }
  void SetCommand(TdtpCommandType v) { FCommand = v; }
  int32_t GetRef() const { return FRef; }
  void SetRef(int32_t v) { FRef = v; }
  bool GetIncludePrev() const { return FIncludePrev; }
  void SetIncludePrev(bool v) { FIncludePrev = v; }
  const std::string& GetProp() const { return FProp; }
  void SetProp(std::string v) { FProp = std::move(v); }
  const std::string& GetValue() const { return FValue; }
  void SetValue(std::string v) { FValue = std::move(v); }
  rtl::TMemoryStream* GetStream() const { return FStream.get(); }
  void SetStream(std::unique_ptr<rtl::TMemoryStream> v);
  // Characters of Prop and Value, plus 4, plus the stream's bytes: what the undo limit counts.
  int64_t GetSize() const;

 private:
  TdtpCommandType FCommand = cmdSetProp;
  int32_t FRef = 0;
  bool FIncludePrev = false;
  std::string FProp;
  std::unique_ptr<rtl::TMemoryStream> FStream;
  std::string FValue;
};

}  // namespace vistrel
