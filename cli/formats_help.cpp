/*
 * Builds the format part of the help in two passes over the engine's format table: the first
 * measures the columns, the second writes a line per format. The notes under the table are put
 * together as one long line, with extensions and program names looked up, and broken at spaces
 * last, because their length depends on the table. The table's own lines stay out of that
 * wrapping, which takes no account of line feeds already in its text.
 */
#include "cli/formats_help.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/io/formats.h"
#include "engine/memory/messages.h"

namespace mevix::cli {

namespace {

// The help's lines are at most this long.
constexpr size_t kLineWidth = 72;

// The text with its spaces turned into line feeds where a line would
// grow longer than kLineWidth.
std::string Wrapped(const std::string& text) {
    std::string out;
    size_t lineStart = 0;
    size_t wordStart = 0;
    while (wordStart < text.size()) {
        size_t wordEnd = text.find(' ', wordStart);
        if (wordEnd == std::string::npos) wordEnd = text.size();
        const std::string word = text.substr(wordStart, wordEnd - wordStart);
        // A line of 66 characters takes a word of 5 (66 + 1 + 5 = 72) but not one of 6. The first
        // test keeps a word longer than the limit from leaving an empty line before it.
        if (out.size() > lineStart && out.size() - lineStart + 1 + word.size() > kLineWidth) {
            out += '\n';
            lineStart = out.size();
        } else if (out.size() > lineStart) {
            out += ' ';
        }
        out += word;
        wordStart = wordEnd + 1;
    }
    return out + '\n';
}

std::string Padded(const char* text, size_t width) {
    std::string s = text;
    // The maximum keeps resize from cutting a text wider than its column.
    s.resize(std::max(width, s.size()), ' ');
    return s;
}

}  // namespace

std::string FormatsHelp() {
    const auto formats = FileFormats();
    size_t extensionWidth = 0, descriptionWidth = 0;
    for (const FileFormat& f : formats) {
        // The 2 is the gap between columns: a longest extension of 6 characters makes the column 8
        // wide.
        extensionWidth = std::max(extensionWidth, std::strlen(f.extension) + 2);
        descriptionWidth = std::max(descriptionWidth, std::strlen(f.description) + 2);
    }
    std::string text = "Formats (extension: read, written):\n";
    for (const FileFormat& f : formats) {
        text += "  " + Padded(f.extension, extensionWidth) +
                Padded(f.description, descriptionWidth) + (f.write ? "read and written" : "read");
        if (f.writeNote) text += std::string(" (") + f.writeNote + ")";
        text += '\n';
    }

    std::vector<const FileFormat*> cased = ListedFormats(
        [](const FileFormat& f) { return f.letterCase == ExtensionCase::kLowerOrUpper; }, nullptr);
    // "The formats after it" relies on the table's order, so the formats of the second import
    // program must follow VRML there. The results of FormatOfType are used unchecked: both types
    // need an entry in the table.
    std::string notes = "The " + ExtensionSeries(cased) +
                        " extensions are lower or upper case; the others any case. " +
                        FormatOfType(kFileVrml)->extension +
                        " files are read by the import program " + kVrmlImportProgram +
                        ", the formats after it by " + kAssimpImportProgram +
                        ", both installed beside this one. ";
    notes += "A batch writes the results of the read-only formats as " +
             std::string(FormatOfType(kFileGlb)->extension) +
             ". STL files are read and written Z-up; the other formats keep their axes (Y-up).";
    return text + Wrapped(notes);
}

}  // namespace mevix::cli
