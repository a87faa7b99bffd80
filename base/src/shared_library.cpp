// Loading shared libraries on demand.
#include "quillet/base/shared_library.hpp"

#include <dlfcn.h>

namespace quillet {

// Keeps one dlopen handle for the object's lookups and never closes it.
SharedLibrary::SharedLibrary(const char* file_name)
    : handle_(::dlopen(file_name, RTLD_NOW | RTLD_LOCAL)), complete_(handle_ != nullptr) {}

void* SharedLibrary::symbol(const char* name) const {
    // On glibc a null handle means RTLD_DEFAULT, so dlsym would search the whole process.
    return handle_ == nullptr ? nullptr : ::dlsym(handle_, name);
}

}  // namespace quillet
