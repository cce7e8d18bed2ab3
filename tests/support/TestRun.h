// The body of every test program's main: points the data root at a fresh
// temporary folder so no test ever touches a real installation, starts every
// test with the headless core helper and dialogs, the system's memory figures
// and no injected allocation failures, runs the tests and removes the folder.
#pragma once

int RunAllTestsInFreshHome(int argc, char** argv);
