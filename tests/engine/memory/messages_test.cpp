/*
 * Follows an error from SetError(), which stores code, detail and line in an EngineState, to the
 * text made from it. FormatError() puts the detail into the table text of the code, and
 * ComposeImportError() wraps that result with a file name and, where it applies, a line number.
 * Each state is declared without an initialiser, so InitEngineState() has to run before anything
 * else touches it.
 */
#include "engine/memory/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace mevix {
namespace {

TEST(Messages, FormatsTableTextWithAndWithoutDetail) {
    struct Case {
        MessageId code;
        const char* detail;
        const char* expected;
    };
    const Case cases[] = {
        {kMsgNoMemReserve, "removal candidates",
         "Not enough memory is available to storage this vector (reserve): removal candidates"},
        {kMsgNoMemPushBack, "removal candidates",
         "Not enough memory is available to storage this vector (push_back): removal candidates"},
        {kMsgFileNotFound, nullptr, "File not found"},
        {kMsgVectorEmpty, "ribs", "This vector is empty (pop_back): ribs"},
        {kMsgBuildPointsIndex, nullptr, "BuildPoints: Wrong triangle index"},
        {kMsgBuildHierarchy, nullptr, "BuildGroupsHierarchy: cannot build hierarchy"},
        // A text without %s ignores a detail.
        {kMsgFileNotFound, "ignored", "File not found"},
    };
    for (const Case& c : cases) {
        // A new state for each case keeps one case's detail from showing up in the next.
        EngineState s;
        InitEngineState(s);
        SetError(s, c.detail, c.code, 0);
        EXPECT_STREQ(FormatError(s), c.expected) << "code " << c.code;
    }
}

// Callers can print or compare the result without a null check: even -1 gives a string. Texts 18
// and 19 are format strings, so the order of their fields is fixed for whoever fills them: file
// name, then line number in 18, then reason.
TEST(Messages, TableHasFixedTextsAndBounds) {
    EXPECT_STREQ(TextOf(0), "No any error");
    EXPECT_STREQ(TextOf(1), "Mevix");
    EXPECT_STREQ(TextOf(5), "Mevix");
    EXPECT_STREQ(TextOf(18), "Cannot import %s (line %d): %s.");
    EXPECT_STREQ(TextOf(19), "Cannot import %s: %s.");
    EXPECT_STREQ(TextOf(40), "Mevix file head not found");
    EXPECT_STREQ(TextOf(58), "files were skipped.");
    EXPECT_STREQ(TextOf(2), "");
    EXPECT_STREQ(TextOf(59), "Batch reduction ended with files skipped:");
    EXPECT_STREQ(TextOf(60), "");
    EXPECT_STREQ(TextOf(-1), "");
}

// A count of one reads "1 file was reduced.", every other count the
// table's plural; texts that follow no count are the table's.
TEST(Messages, CountedTextsAgreeWithTheirCount) {
    // Zero takes the plural, and 11 shows that the whole number decides, not its last digit. The
    // stop message ignores the count even when it is 1.
    const struct {
        int32_t code;
        uint64_t count;
        const char* text;
    } cases[] = {
        {kMsgBatchReduced, 0, "files were reduced."},
        {kMsgBatchReduced, 1, "file was reduced."},
        {kMsgBatchReduced, 2, "files were reduced."},
        {kMsgBatchSkipped, 1, "file was skipped."},
        {kMsgBatchSkipped, 11, "files were skipped."},
        {kMsgBatchStopped, 1, TextOf(kMsgBatchStopped)},
    };
    for (const auto& c : cases) EXPECT_STREQ(CountedTextOf(c.code, c.count), c.text) << c.count;
}

TEST(Messages, DetailAndMessageAreCutToTheirFields) {
    EngineState s;
    InitEngineState(s);
    std::string longDetail(1000, 'x');
    SetError(s, longDetail.c_str(), kMsgNoMemReserve, 0);
    // The detail field holds 259 characters and a terminator; the rest of the 1000 is dropped
    // without an error.
    EXPECT_EQ(std::string(s.detail).size(), 259u);
    std::string msg = FormatError(s);
    // The formatted message has room beyond the detail field: 65 characters of text plus 259 of
    // detail make 324, with nothing cut a second time.
    EXPECT_EQ(msg, "Not enough memory is available to storage this vector (reserve): " +
                       std::string(259, 'x'));
}

TEST(Messages, ImportErrorComposition) {
    struct Case {
        MessageId code;
        int line;
        bool lineCounted;
        const char* expected;
    };
    const Case cases[] = {
        {kMsgFileNotFound, 0, true, "Cannot import x.mevix: File not found."},
        {kMsgIdentParse, 12, true, "Cannot import x.mevix (line 12): Identificator parsing error."},
        // A line from a phase that does not count lines is not shown.
        {kMsgIdentParse, 12, false, "Cannot import x.mevix: Identificator parsing error."},
        // An open that fails after the error was shown and cleared.
        {kMsgNoError, 0, true, "Cannot import x.mevix: No any error."},
    };
    for (const Case& c : cases) {
        EngineState s;
        InitEngineState(s);
        SetError(s, nullptr, c.code, c.line);
        char out[600];
        ComposeImportError(s, "x.mevix", c.lineCounted, out, sizeof out);
        EXPECT_STREQ(out, c.expected);
    }
}

TEST(Messages, ProgramStartAndLoadReset) {
    EngineState s;
    InitEngineState(s);
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.reductionMethod, kMethodAdvanced);
    EXPECT_EQ(s.methodFixedByFile, 0u);

    SetError(s, "model.obj", kMsgFileNotFound);  // a pending message, before the range
    // From here each field gets a value other than its starting one, so that the checks after
    // ResetForLoad() can tell a reset field from one left alone.
    s.reductionMethod = kMethodFast;
    s.methodFixedByFile = 1;
    s.commandFlags = kCommandFlagSaveSelected | kCommandFlagJoin;
    s.boxMax[2] = 5;
    s.headTriangles = 7;
    s.headBuffers = 3;
    s.reductionRatio = 0.5f;
    SetFileType(s, kFileStl);
    // Splits the state in two: the reduction method, its fixed mark, command flags, box and head
    // counts return to their starting values, while the error, file type and ratio are kept. A
    // field added to EngineState has to end up on the intended side.
    ResetForLoad(s);
    EXPECT_EQ(s.code, kMsgFileNotFound);  // kept
    EXPECT_STREQ(s.detail, "model.obj");
    // The method goes back to the same default that InitEngineState() gives, so a choice made for
    // one file does not carry over to the next load.
    EXPECT_EQ(s.reductionMethod, kMethodAdvanced);
    EXPECT_EQ(s.methodFixedByFile, 0u);
    EXPECT_EQ(s.commandFlags, 0u);
    EXPECT_EQ(s.boxMax[2], 0.0);
    EXPECT_EQ(s.headTriangles, 0u);
    EXPECT_EQ(s.headBuffers, 0u);
    // Fields after the command flags survive.
    EXPECT_EQ(FileTypeOf(s), kFileStl);
    EXPECT_EQ(s.reductionRatio, 0.5f);
}

TEST(Messages, LastErrorWins) {
    EngineState s;
    InitEngineState(s);
    SetError(s, "model triangles", kMsgNoMemPushBack, 3);
    SetError(s, nullptr, kMsgFileNotFound, 0);
    EXPECT_STREQ(FormatError(s), "File not found");
    EXPECT_EQ(s.errorLine, 0);
    EXPECT_STREQ(s.detail, "");
}

}  // namespace
}  // namespace mevix
