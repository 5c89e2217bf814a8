/*
 * Registers a Qt test application by initialising a static.
 */
#include "support/QtTestApplication.h"

[[maybe_unused]] static const bool kQtApplication = kst::test::RegisterQtTestApplication("kst_photometry_ui_tests");
