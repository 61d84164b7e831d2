// A scope guard for counted Begin/End pairs (BeginUpdate/EndUpdate and their siblings).
#pragma once

#include <exception>

namespace vistrel::rtl {

// Calls (obj.*Begin)() now and (obj.*End)() when the scope ends. An End that throws while the
// scope is already unwinding for another exception is swallowed, so the first failure wins;
// otherwise its exception leaves the scope as usual.
template <class T, void (T::*Begin)(), void (T::*End)()>
class TPairedCall {
 public:
  explicit TPairedCall(T& obj) : FObj(obj), FUncaught(std::uncaught_exceptions()) { (FObj.*Begin)(); }
  TPairedCall(const TPairedCall&) = delete;
  TPairedCall& operator=(const TPairedCall&) = delete;
  ~TPairedCall() noexcept(false) {
    if (std::uncaught_exceptions() > FUncaught) {
      try {
        (FObj.*End)();
      } catch (...) {
      }
    } else {
      (FObj.*End)();
    }
  }

 private:
  T& FObj;
  int FUncaught;
};

}  // namespace vistrel::rtl
