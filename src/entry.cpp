// The process entry; everything else lives in the core library so that
// tests can run the editor in-process.
#include <cstdlib>
#include <exception>

#include "main.h"

int main(int argc, char** argv) { return orvane_main(argc, argv); }

// The C++ runtime's handler of an exception nobody caught names its type,
// for which it links in a demangler of names: a twentieth of the editor's
// code, mapped at every start. The editor catches what it throws; this one
// only stops.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
