// The import programs' memory limit: the smaller of 4 GiB and three
// quarters of the machine's memory, unless $MEVIX_IMPORT_MEMORY_LIMIT sets
// another size; a value that is not a size is refused with its reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/io/import/run_import.h"

namespace mevix::test {
namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kGiB = uint64_t(1) << 30;

TEST(ImportMemoryLimit, TheRuleAndTheOptionThatSetsIt) {
    const struct {
        const char* option;  // null: not set
        uint64_t physical;   // 0: unknown
        uint64_t want;
    } cases[] = {
        {nullptr, 64 * kGiB, 4 * kGiB},  // a large machine: 4 GiB
        {nullptr, 4 * kGiB, 3 * kGiB},   // a small one: three quarters of it
        {nullptr, 0, 4 * kGiB},          // memory unknown
        {"", 2 * kGiB, 1536 * kMiB},     // set but empty is not set
        {"16G", 8 * kGiB, 16 * kGiB},    // raised past the machine's share
        {"16GiB", 64 * kGiB, 16 * kGiB},
        {"512M", 64 * kGiB, 512 * kMiB},  // or lowered
        {"512MiB", 64 * kGiB, 512 * kMiB},
        {"768", 64 * kGiB, 768 * kMiB},  // a bare number is MiB
        {"64M", 64 * kGiB, 64 * kMiB},   // the least allowed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option ? c.option : "(unset)");
        uint64_t bytes = 0;
        std::string why;
        EXPECT_TRUE(ImportMemoryLimitFor(c.option, c.physical, &bytes, &why)) << why;
        EXPECT_EQ(bytes, c.want);
        EXPECT_EQ(why, "");
    }
}

TEST(ImportMemoryLimit, AValueThatIsNotASizeIsRefusedWithItsReason) {
    const struct {
        const char* option;
        const char* why;
    } cases[] = {
        {"lots", "MEVIX_IMPORT_MEMORY_LIMIT=lots is not a size such as 512M or 16G"},
        {"1.5G", "MEVIX_IMPORT_MEMORY_LIMIT=1.5G is not a size such as 512M or 16G"},
        {"-4G", "MEVIX_IMPORT_MEMORY_LIMIT=-4G is not a size such as 512M or 16G"},
        {"8T", "MEVIX_IMPORT_MEMORY_LIMIT=8T is not a size such as 512M or 16G"},
        {"G", "MEVIX_IMPORT_MEMORY_LIMIT=G is not a size such as 512M or 16G"},
        {"8 G", "MEVIX_IMPORT_MEMORY_LIMIT=8 G is not a size such as 512M or 16G"},
        {"63M", "MEVIX_IMPORT_MEMORY_LIMIT=63M is below the least of 64M"},
        {"0", "MEVIX_IMPORT_MEMORY_LIMIT=0 is below the least of 64M"},
        {"99999999999999999999999G",
         "MEVIX_IMPORT_MEMORY_LIMIT=99999999999999999999999G is more than any machine has"},
        {"2000000000G", "MEVIX_IMPORT_MEMORY_LIMIT=2000000000G is more than any machine has"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        uint64_t bytes = 0;
        std::string why;
        EXPECT_FALSE(ImportMemoryLimitFor(c.option, 2 * kGiB, &bytes, &why));
        EXPECT_EQ(why, c.why);
        // What would hold without the option.
        EXPECT_EQ(bytes, 1536 * kMiB);
    }
}

TEST(ImportMemoryLimit, TheRefusalNamesTheLimitAndHowToRaiseIt) {
    const struct {
        uint64_t bytes;
        const char* size;
    } cases[] = {
        {4 * kGiB, "4 GiB"},          {4608 * kMiB, "4.5 GiB"},
        {kGiB + kGiB / 4, "1.2 GiB"},  // rounded down, never more than it is
        {1023 * kMiB, "1023 MiB"},    {64 * kMiB, "64 MiB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImportMemoryLimitText(c.bytes),
                  std::string("more memory than the import limit of ") + c.size +
                      " (raise it with MEVIX_IMPORT_MEMORY_LIMIT)");
}

}  // namespace
}  // namespace mevix::test
