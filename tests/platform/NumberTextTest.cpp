/*
 * Checks that numbers are written and read with a decimal point whatever the thread's locale, and
 * that the parsers accept a text only as a whole. CommaLocale creates the hard case by switching
 * the calling thread to a locale with a decimal comma. Where that locale cannot be built, the test
 * that needs it is skipped.
 */
#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "support/TempFolder.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kst::platform {
namespace {

// Builds a German locale (decimal comma) in a temporary folder and makes it the thread's locale,
// the situation of a user-interface thread on a German system.
class CommaLocale {
public:
    CommaLocale() {
        const std::string out = dir_ / "de_DE.UTF-8";
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + out + "' >/dev/null 2>&1";
        // When localedef is absent or fails, locale_ stays null, the thread's locale is untouched
        // and Active returns false.
        if (std::system(cmd.c_str()) != 0) {
            return;
        }
        ::setenv("LOCPATH", dir_.Path().c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable(); // glibc drops its copy of LOCPATH without freeing it
#endif
        // LOCPATH points to the new folder only while the locale is loaded, since the variable is
        // seen by the whole process.
        locale_ = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
        ::unsetenv("LOCPATH");
        if (locale_ != static_cast<locale_t>(nullptr)) {
            // uselocale switches this thread only and returns the locale to restore later.
            previous_ = ::uselocale(locale_);
        }
    }
    ~CommaLocale() {
        // The previous locale goes back first, because a locale still in use by a thread must not
        // be freed.
        if (locale_ != static_cast<locale_t>(nullptr)) {
            ::uselocale(previous_);
            ::freelocale(locale_);
        }
    }
    // Looks at what the C library really prints: a locale may load and still not give "1,5" for
    // 1.5.
    bool Active() const {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        return locale_ != static_cast<locale_t>(nullptr) && std::string(buf) == "1,5";
    }

private:
    test::TempFolder dir_{"kst-locale"};
    locale_t locale_ = static_cast<locale_t>(nullptr);
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

TEST(NumberTextTest, FormatsWithADecimalPointInAnyLocale) {
    CommaLocale comma;
    if (!comma.Active()) {
        GTEST_SKIP() << "no locale with a decimal comma could be built";
    }
    EXPECT_EQ(FormatC("%.2f\t%s", 3.14159, "//x"), "3.14\t//x");
    EXPECT_EQ(FormatC("%d %g", 1234567, 0.5), "1234567 0.5");
    double d = 0;
    int i = 0;
    char c = 0;
    // %c does not skip white space, so it takes the tab between 12.5 and 7, which makes three
    // conversions.
    EXPECT_EQ(ScanC("12.5\t7", "%lf%c%d", &d, &c, &i), 3);
    EXPECT_EQ(d, 12.5);
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(ParseDouble("0.25", d));
    EXPECT_EQ(d, 0.25);
}

TEST(NumberTextTest, LongTextsAreNotCut) {
    // The result has 1002 characters, enough to show up a short fixed buffer.
    const std::string big(1000, 'x');
    EXPECT_EQ(FormatC("%s=%d", big.c_str(), 5), big + "=5");
}

TEST(NumberTextTest, WholeTextParsers) {
    // The 32-bit limit is tested from both sides: 2147483647 is the largest value that fits, one
    // more is refused. Spaces and line ends around a number are allowed, other characters are not.
    struct IntCase {
        const char* text;
        bool ok;
        int32_t value;
    } ints[] = {{"42", true, 42},        {"  -7\r\n", true, -7}, {"+3", true, 3},
                {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"12abc", false, 0},
                {"", false, 0},          {"+-1", false, 0},      {"1.5", false, 0}};
    for (const auto& c : ints) {
        // A start value that no row expects, so a write during a failed parse would be noticed.
        int32_t v = -99;
        EXPECT_EQ(ParseInt(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -99) << c.text; // unchanged on failure
    }
    // "2,5" must fail as a whole instead of giving 2, and 1e999 is beyond the range of a double.
    struct DoubleCase {
        const char* text;
        bool ok;
        double value;
    } doubles[] = {{"2.5", true, 2.5}, {"-1e-3", true, -0.001}, {" 7 ", true, 7.0},
                   {"2,5", false, 0},  {"1e999", false, 0},     {"x", false, 0}};
    for (const auto& c : doubles) {
        double v = -99;
        EXPECT_EQ(ParseDouble(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -99) << c.text;
    }
    // 9000000000 does not fit in 32 bits, so a narrower step on the way would change it.
    int64_t big = 0;
    EXPECT_TRUE(ParseInt64("9000000000", big));
    EXPECT_EQ(big, 9000000000LL);
}

TEST(NumberTextTest, RoundTripFormat) {
    for (double v : {0.1, 2.6700000000000004, 1e300, -0.0, 123456789.125}) {
        double back = 0;
        ASSERT_TRUE(ParseDouble(FormatDoubleRoundTrip(v), back));
        EXPECT_EQ(back, v);
    }
    // This value needs all 17 significant digits; with 15 it would print as 2.67, which reads back
    // as a different double.
    EXPECT_EQ(FormatDoubleRoundTrip(2.6700000000000004), "2.6700000000000004");
}

} // namespace
} // namespace kst::platform
