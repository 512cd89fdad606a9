// dlopen and dlsym, by the name the linker would have recorded (set by the
// build from the library it found).
#include "net/lib_ssh.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace grimbo {
namespace {

constexpr const char* kLibSsh = GRIMBO_LIBSSH_SONAME;

template <typename Function>
void Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (!function) throw std::runtime_error(std::string(kLibSsh) + " has no " + name);
}

void* Open() {
  void* library = dlopen(kLibSsh, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) throw std::runtime_error(std::string("cannot load ") + kLibSsh + ": " + dlerror());
  return library;
}

}  // namespace

LibSsh::LibSsh() : handle_(Open(), dlclose) {
#define GRIMBO_LIBSSH_FIND(name) Find(handle_.get(), #name, name);
  GRIMBO_LIBSSH_FUNCTIONS(GRIMBO_LIBSSH_FIND)
#undef GRIMBO_LIBSSH_FIND
}

}  // namespace grimbo
