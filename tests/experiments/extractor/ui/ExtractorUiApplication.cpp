// One QApplication for the window tests of this program, made before the first test unless another
// part of the program has made it.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace {
class ExtractorUiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (QApplication::instance() != nullptr) return;
        static int argc = 1;
        static char name[] = "kst_experiments_ui_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ExtractorUiEnvironment);
} // namespace
