// The program quarryview (see Program.h).
#include "shell/Program.h"

int main(int argc, char** argv) { return QuarryviewMain(argc, argv); }
