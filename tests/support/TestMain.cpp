// Test entry point shared by every suite (see TestRun.h).
#include "TestRun.h"

int main(int argc, char** argv)
{
    return RunAllTestsInFreshHome(argc, argv);
}
