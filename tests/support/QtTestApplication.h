#pragma once
// The widgets tests need one QApplication for the whole program; gtest_main owns main, so a global
// environment creates it before the first test. Each windows test program registers it once:
//   [[maybe_unused]] const bool kQtApplication = kst::test::RegisterQtTestApplication("kst_x_ui_tests");
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>

namespace kst::test {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    explicit QtApplicationEnvironment(char* program) : program_(program) {}
    void SetUp() override
    {
        static int argc = 1;
        static char* argv[] = {program_, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        // Boxes and windows take the program's name as their caption.
        QApplication::setApplicationDisplayName(QStringLiteral("Kestrio Atelion"));
    }
    void TearDown() override { app_.reset(); }

private:
    char* program_;
    std::unique_ptr<QApplication> app_;
};

inline bool RegisterQtTestApplication(const char* program)
{
    static std::string name = program;
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment(name.data()));
    return true;
}

} // namespace kst::test
