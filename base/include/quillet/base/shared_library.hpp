// A shared library loaded when first needed, and the functions looked up in it.
#pragma once

namespace quillet {

class SharedLibrary {
  public:
    // Loads the library by its file name ("libgtk-3.so.0") for the rest of the process; a library
    // that cannot be loaded leaves every lookup empty.
    explicit SharedLibrary(const char* file_name);

    // Sets `function` to the library's function `name`, or to null when it has none.
    template <class Function>
    void find(Function*& function, const char* name) {
        function = reinterpret_cast<Function*>(symbol(name));
        complete_ = complete_ && function != nullptr;
    }
    // Whether the library loaded and every function asked for so far was found.
    bool complete() const { return complete_; }

  private:
    void* symbol(const char* name) const;

    void* handle_ = nullptr;
    bool complete_ = false;
};

}  // namespace quillet
