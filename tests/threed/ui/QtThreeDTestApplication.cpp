/*
 * Registers the Qt test application by name during static initialisation.
 */
#include "support/QtTestApplication.h"

[[maybe_unused]] static const bool kQtApplication = kst::test::RegisterQtTestApplication("kst_threed_ui_tests");
