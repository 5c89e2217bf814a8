/*
 * Registers this test program's Qt application during static initialisation, before main.
 */
#include "support/QtTestApplication.h"

[[maybe_unused]] static const bool kQtApplication = kst::test::RegisterQtTestApplication("kst_foundation_ui_tests");
