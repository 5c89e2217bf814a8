/*
 * Hands the command line to RunAtelion and returns its exit code.
 */
#include "app/AtelionApp.h"

int main(int argc, char** argv) { return kst::RunAtelion(argc, argv); }
