/*
 * Registers the Qt application of this test program during static initialisation.
 */
#include "support/QtTestApplication.h"

[[maybe_unused]] static const bool kQtApplication = kst::test::RegisterQtTestApplication("kst_experiments_ui_tests");
