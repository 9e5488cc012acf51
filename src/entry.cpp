// The process entry; everything else lives in the core library so that
// tests can run the editor in-process.
#include "main.h"

int main(int argc, char** argv) { return orvane_main(argc, argv); }
