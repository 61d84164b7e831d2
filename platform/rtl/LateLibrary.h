// A system library that the program maps when a command first needs it rather than at every
// start (each one linked is mapped, relocated and set up before the first window), and the table
// of the functions taken from it.
//
//   #define MY_FUNCTIONS(F) F(libOpen) F(libClose)
//   VISTREL_LATE_TABLE(TMyLib, MY_FUNCTIONS)
//   VISTREL_LATE_LOADER(TMyLib, myLib, "libmy.so.1", MY_FUNCTIONS)
//
// gives `struct TMyLib` with a member of each function's name and type, and `const TMyLib*
// myLib()`: the table, made once, or null when the library or any of its functions cannot be had.
#pragma once

#include <dlfcn.h>

namespace vistrel::rtl {

// Maps the library by its file name, resolving all of it now: a missing symbol fails here, not
// in the middle of a command. Null when it cannot be had.
inline void* OpenLateLibrary(const char* soname) { return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

template <class F>
void BindLateFunction(void* library, F& function, const char* name, bool& all) {
  function = reinterpret_cast<F>(::dlsym(library, name));
  all = all && function;
}

}  // namespace vistrel::rtl

#define VISTREL_LATE_MEMBER(function) decltype(&::function) function = nullptr;
#define VISTREL_LATE_BIND(function) ::vistrel::rtl::BindLateFunction(library, table.function, #function, all);

#define VISTREL_LATE_TABLE(Table, FUNCTIONS) \
  struct Table {                             \
    FUNCTIONS(VISTREL_LATE_MEMBER)           \
  };

#define VISTREL_LATE_LOADER(Table, loader, soname, FUNCTIONS)  \
  const Table* loader() {                                      \
    static const Table* const loaded = []() -> const Table* {  \
      void* library = ::vistrel::rtl::OpenLateLibrary(soname); \
      if (!library) return nullptr;                            \
      static Table table;                                      \
      bool all = true;                                         \
      FUNCTIONS(VISTREL_LATE_BIND)                             \
      return all ? &table : nullptr;                           \
    }();                                                       \
    return loaded;                                             \
  }
