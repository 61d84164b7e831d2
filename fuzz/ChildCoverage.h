// libFuzzer learns from the edge counters of its own process; a forked child's counts land in the
// child's copy of them and are lost at its end. A reader that runs its library in a child reports
// its counts here, and the fuzzer's process adds them to its own, so that the mutations that take
// the child somewhere new are kept.
#pragma once

#include <functional>

namespace vistrel::fuzz {

// Runs read in the child (it counts from zero there) and, on the way out, normal or by an
// exception, leaves the child's counts where TakeChildCoverage finds them. What read gives or
// throws passes through.
template <typename TRead>
auto CountedInChild(TRead&& read) -> decltype(read());

// Before the fork: no counts are waiting. After it: the counts the child left are added to this
// process's own (none when it died first).
void ForgetChildCoverage();
void TakeChildCoverage();

// The child's part of CountedInChild.
void StartChildCoverage();
void LeaveChildCoverage();

template <typename TRead>
auto CountedInChild(TRead&& read) -> decltype(read()) {
  struct TLeave {
    ~TLeave() { LeaveChildCoverage(); }
  } leave;
  StartChildCoverage();
  return read();
}

}  // namespace vistrel::fuzz
