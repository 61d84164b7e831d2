// The hand-over of a second start: bytes a peer writes to the running instance's socket, read as
// frames and as blocks of names.
#include <string>
#include <vector>

#include "app/instance/InstanceHandOver.h"
#include "fuzz/FuzzTarget.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  // As a socket may cut it: the first byte tells where.
  app::THandOverReader reader;
  const size_t cut = size > 0 ? data[0] % (size + 1) : 0;
  try {
    auto message = reader.Feed(data, cut);
    if (!message) message = reader.Feed(data + cut, size - cut);
    if (message) (void)app::ReadHandOver(*message);
  } catch (const app::EHandOverError&) {
  }
  try {
    (void)app::DecodeCommandLine(data, size);
  } catch (const app::EHandOverError&) {
  }
}

std::string bytes(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

std::vector<std::string> seeds() {
  const std::vector<uint8_t> names = app::EncodeCommandLine({"a.vsl", "b.vsl", "\xF0\x9F\x98\x80.vsl"});
  return {bytes(app::FrameMessage({app::CopyDataTag, names})), bytes(app::FrameMessage({app::WM_ACTIVATEINSTANCE, {}})),
          bytes(names), bytes(app::FrameMessage({app::CopyDataTag, {'a', 0}}))};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
