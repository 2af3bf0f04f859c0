// The editor's entry point: everything else lives in the core library.
#include "control/main.h"

int main(int argc, char** argv) { return pliv_main(argc, argv); }
