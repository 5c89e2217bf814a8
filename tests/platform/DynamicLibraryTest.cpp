/*
 * Exercises DynamicLibrary::Open from both sides: a module that passes its checks is loaded and
 * called, while one with a wrong path, file type, mode or owner gives a null pointer and a reason
 * in the error text. The fixture gives each test its own copy of a built module in a new temporary
 * folder, so a test may change modes or the owner without touching the built file.
 */
#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "support/TempFolder.h"

namespace kst::platform {
namespace {

namespace fs = std::filesystem;

class DynamicLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Modes are set outright, 0755 for the folder and 0644 for the module, since the umask or
        // the copied file could leave a group write bit that Open refuses. The module's mode has
        // to be set after the copy.
        fs::permissions(dir_.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        module_ = dir_ / "module.so";
        fs::copy_file(KST_TEST_MODULE, module_);
        fs::permissions(module_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::others_read);
    }
    test::TempFolder dir_{"kst-module"};
    std::string module_;
};

TEST_F(DynamicLibraryTest, LoadsATrustedModuleByAbsolutePath) {
    std::string error;
    auto lib = DynamicLibrary::Open(module_, &error);
    ASSERT_NE(lib, nullptr) << error;
    auto* value = lib->Function<int()>("KstTestModuleValue");
    ASSERT_NE(value, nullptr);
    // Calling through the pointer shows that the symbol was resolved to the right function, not
    // just to some address.
    EXPECT_EQ(value(), 42);
    EXPECT_EQ(lib->Symbol("NoSuchSymbol"), nullptr);
}

TEST_F(DynamicLibraryTest, RefusesModulesOthersCouldHavePlaced) {
    fs::create_directory(dir_.Path() / "open");
    fs::create_symlink(module_, dir_.Path() / "link.so");
    // One refusal: the bits in add are put on chmodTarget before Open is called. An empty
    // chmodTarget means the path alone is the reason.
    struct Case {
        const char* what;
        std::string path;
        fs::path chmodTarget;
        fs::perms add;
        const char* reason;
    } cases[] = {
        {"group-writable module", module_, module_, fs::perms::group_write, "writable by its group"},
        {"world-writable module", module_, module_, fs::perms::others_write, "writable by others"},
        {"group-writable folder", module_, dir_.Path(), fs::perms::group_write, "writable by its group"},
        {"link to a group-writable module", dir_ / "link.so", module_, fs::perms::group_write, "writable by its group"},
        {"relative path", "module.so", {}, fs::perms::none, "not an absolute path"},
        {"missing file", dir_ / "missing.so", {}, fs::perms::none, "No such file"},
        {"folder", dir_ / "open", {}, fs::perms::none, "not a regular file"},
    };
    for (const auto& c : cases) {
        // For the folder row, 0755 becomes 0775, Open refuses the unchanged module inside it, and
        // the mode goes back to 0755. Without the removal below, a later row could fail for an
        // earlier row's reason.
        if (!c.chmodTarget.empty()) {
            fs::permissions(c.chmodTarget, c.add, fs::perm_options::add);
        }
        std::string error;
        EXPECT_EQ(DynamicLibrary::Open(c.path, &error), nullptr) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        if (!c.chmodTarget.empty()) {
            fs::permissions(c.chmodTarget, c.add, fs::perm_options::remove);
        }
    }
    // Put right again, the same module loads.
    EXPECT_NE(DynamicLibrary::Open(module_), nullptr);
}

TEST_F(DynamicLibraryTest, ALoaderFailureCarriesTheReason) {
    // The text is no ELF image, so it cannot be loaded; the error must at least name the file.
    const std::string bogus = dir_.Write("bogus.so", "not an ELF file");
    std::string error;
    EXPECT_EQ(DynamicLibrary::Open(bogus, &error), nullptr);
    EXPECT_NE(error.find("bogus.so"), std::string::npos) << error;
}

} // namespace
} // namespace kst::platform

namespace kst::platform {
namespace {

TEST_F(DynamicLibraryTest, RefusesAModuleOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    // The mode stays 0644, so the owner is the only thing that differs from a module that loads.
    ASSERT_EQ(::chown(module_.c_str(), 12345, 12345), 0);
    std::string error;
    EXPECT_EQ(DynamicLibrary::Open(module_, &error), nullptr);
    EXPECT_NE(error.find("owned by another user"), std::string::npos) << error;
}

} // namespace
} // namespace kst::platform
