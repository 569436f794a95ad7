// The standard library's default terminate handler prints the demangled type of the exception,
// which links the whole C++ demangler into the program; a windowed program has nowhere to print
// it. Included once per program, by the file that holds its entry point.
#pragma once

#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
} // namespace __gnu_cxx
