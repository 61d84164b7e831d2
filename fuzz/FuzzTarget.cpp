#include "fuzz/FuzzTarget.h"

#include <utility>

namespace vistrel::fuzz {

namespace {
// A function-local static, so that registration from other files' initialisers finds it made.
std::vector<TFuzzTarget>& registry() {
  static std::vector<TFuzzTarget> targets;
  return targets;
}
}  // namespace

bool RegisterFuzzTarget(TFuzzTarget target) {
  registry().push_back(std::move(target));
  return true;
}

const std::vector<TFuzzTarget>& FuzzTargets() { return registry(); }

}  // namespace vistrel::fuzz
