// QXMAIN: the main program on the terminal, or replaying a key script
// without one.
#include "apps/main_dispatch.h"

int main(int argc, char** argv) { return qx::RunProgram(qx::QxMainRun(), argc, argv); }
