#include "engine/io/common/scan_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace mevix::test {
namespace {

TEST(ScanNumber, ReadsAndStopsAsTheRulesSay) {
    struct Case {
        std::string text;
        bool ok;
        double value;  // when ok
        size_t stop;   // offset of *next
    };
    const Case cases[] = {
        {"255.9 ", true, 255.9, 5}, {"-12.7\n", true, -12.7, 5},
        {"+4", true, 4, 2},         {".5", true, 0.5, 2},
        {"1e3 ", true, 1000, 3},    {"2.5E-2,", true, 0.025, 6},
        {"0x1F ", true, 31, 4},     {"0XaB", true, 171, 4},
        {"  \t x=7;", true, 7, 7},  // blanks and other characters before it are passed
        {"\r9", true, 9, 2},        // a carriage return is not a line end
        {"-\t3", true, -3, 3},      // the sign stays set across the skip
        {"12/34", true, 12, 2},     // a slash ends the number
        {"1-2", true, -12, 3},      // '-' in the integer part sets the mantissa sign
        {"1.5-3", true, 1.53, 5},   // ... and afterwards the exponent sign
        {"7e", true, 7, 2},         // an exponent without digits is 10^0
        {"9a", true, 9, 1},         // a letter after a digit ends the number
        {"0.1", true, 0.1, 3},      {"1e400", true, HUGE_VAL, 5},
        {"1e-400", true, 0, 6},     {" \n5", false, 0, 1},  // a line feed before any digit fails
        {"", false, 0, 0},          {"  ", false, 0, 2},
        {"abc 5", false, 0, 0},  // stop letters fail before a digit
        {"xyz D5", false, 0, 4},    {" f5", false, 0, 1},
        {"1.2.3", false, 0, 3},  // a second '.'
        {"1e2e3", false, 0, 3},  // a second exponent
        {"-.", false, 0, 2},
    };
    for (const Case& c : cases) {
        double v = -999;
        const char* next = nullptr;
        const char* p = c.text.data();
        bool ok = ScanNumber(p, p + c.text.size(), &v, &next);
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
        EXPECT_EQ(static_cast<size_t>(next - p), c.stop) << '"' << c.text << '"';
        if (ok && c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << '"' << c.text << '"';
        }
    }
}

TEST(ScanNumber, DigitRunsPastTheirLimitsFailAndAreConsumedWhole) {
    struct Case {
        std::string text;
        bool ok;
    };
    const std::string d100(kMaxIntegerDigits, '1'), d99(kMaxFractionDigits, '2'),
        d10(kMaxExponentDigits, '0');
    const Case cases[] = {
        {d100, true},
        {d100 + "1", false},
        {"0." + d99, true},
        {"0." + d99 + "2", false},
        {"1e" + d10, true},
        {"1e" + d10 + "0", false},
        {"0x" + std::string(99, 'f'), true},
        {"0x" + std::string(100, 'f'), false},
    };
    for (const Case& c : cases) {
        std::string text = c.text + " 5";
        double v;
        const char* next;
        const char* p = text.data();
        EXPECT_EQ(ScanNumber(p, p + text.size(), &v, &next), c.ok) << c.text.size();
        // Either way the whole run is behind us: the next read finds the 5.
        EXPECT_EQ(static_cast<size_t>(next - p), c.text.size());
        ASSERT_TRUE(ScanNumber(next, p + text.size(), &v, &next));
        EXPECT_EQ(v, 5);
    }
}

TEST(ScanNumber, NeverReadsPastTheEnd) {
    // The digits after `end` must not be taken.
    const char text[] = "12345";
    double v;
    const char* next;
    ASSERT_TRUE(ScanNumber(text, text + 2, &v, &next));
    EXPECT_EQ(v, 12);
    EXPECT_EQ(next, text + 2);
}

TEST(ScanNumber, DecimalTextOfFloatsAndDoublesReadsBackExactly) {
    // The writer prints the shortest text of each value; the reader must get
    // the same bits back.
    const double doubles[] = {0.1, -1.0 / 3, 123456.789e-20, 6.02214076e23,
                              2.2250738585072014e-308};
    for (double d : doubles) {
        char text[64];
        int n = std::snprintf(text, sizeof text, "%.17g", d);
        double v;
        const char* next;
        ASSERT_TRUE(ScanNumber(text, text + n, &v, &next)) << text;
        EXPECT_EQ(v, d) << text;
    }
}

}  // namespace
}  // namespace mevix::test
