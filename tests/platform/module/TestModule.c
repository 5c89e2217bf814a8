/* A tiny shared module for the loader's tests. */
int KstTestModuleValue(void) { return 42; }
