/*
 * Finds the files in a folder that a batch takes, names the result of each and words the batch's
 * messages. The format table decides the first two: a format's batch field says whether its files
 * are taken, and whether a result keeps its format or becomes a GLB file. ListBatchFiles gives the
 * sorted names, and BatchResultName then needs that whole list with an index into it, because a
 * result's name depends on the names beside it. No state is kept between calls.
 */
#include "engine/document/batch_files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/io/formats.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

// A batch takes a format's files in any letter case, so that every file a
// folder chooser shows is taken.
bool EndsWithNoCase(const std::string& name, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // The name must be longer than the suffix, so a file called just ".obj" does not match and the
    // subtraction cannot wrap.
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

// The format a batch takes the file for; null when it leaves the file alone.
const FileFormat* BatchFormatOf(const std::string& name) {
    for (const FileFormat& f : FileFormats())
        if (f.batch != BatchResult::kNotTaken && EndsWithNoCase(name, f.extension)) return &f;
    return nullptr;
}

bool ReadOnlyFormat(const std::string& name) {
    const FileFormat* f = BatchFormatOf(name);
    return f && f->batch == BatchResult::kGlb;
}

std::string GlbName(const std::string& name) {
    // Only the last extension is replaced: "a.b.fbx" gives "a.b.glb". The name must contain a dot,
    // so callers check it with ReadOnlyFormat first.
    return name.substr(0, name.rfind('.')) + FormatOfType(kFileGlb)->extension;
}

}  // namespace

std::vector<std::string> BatchFileExtensions() {
    // As the Open dialog lists them, those whose results keep their format
    // first.
    std::vector<std::string> out;
    for (const BatchResult result : {BatchResult::kSameFormat, BatchResult::kGlb})
        for (const FileFormat* f :
             ListedFormats([result](const FileFormat& f) { return f.batch == result; },
                           [](const FileFormat& f) { return f.places.openDialog; }))
            out.emplace_back(f->extension);
    return out;
}

std::string BatchClosingLine(size_t reduced, size_t skipped, bool stopped) {
    // A stop outranks skipped files: a stopped batch gives no counts.
    if (stopped) return TextOf(kMsgBatchStopped);
    if (skipped == 0) return TextOf(kMsgBatchCompleted);
    const size_t all = reduced + skipped;
    // With 3 reduced and 1 skipped the message is followed by "3 of 4 files reduced, 1 skipped."
    return std::string(TextOf(kMsgBatchEndedSkipping)) + " " + std::to_string(reduced) + " of " +
           std::to_string(all) + (all == 1 ? " file" : " files") + " reduced, " +
           std::to_string(skipped) + " skipped.";
}

std::string BatchNoFilesLine() {
    // Named as the user would look for them; a batch takes them in any case.
    const std::vector<std::string> extensions = BatchFileExtensions();
    std::string text = std::string(TextOf(kMsgBatchNoFiles)) + " (";
    // Three extensions read ".a, .b or .c". The first is tested before the last, so a lone
    // extension gets no "or".
    for (size_t i = 0; i < extensions.size(); ++i)
        text += (i == 0 ? "" : i + 1 == extensions.size() ? " or " : ", ") + extensions[i];
    return text + ").";
}

bool ListBatchFiles(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    int error = 0;
    for (;;) {
        // readdir says an error only through errno, which stat may have set.
        errno = 0;
        const dirent* e = readdir(dir);
        if (!e) {
            // Saved at once, since closedir may change errno before the caller sees it.
            error = errno;
            break;
        }
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        if (!BatchFormatOf(name)) continue;
        struct stat st;
        const std::string path = folder + "/" + name;
        // A link whose target is gone, or a file removed since readdir, fails stat and is left out
        // without failing the listing.
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(name);
    }
    closedir(dir);
    if (error != 0) {
        errno = error;
        names.clear();
        return false;
    }
    // The byte comparison settles names such as "A.obj" and "a.obj", so the order never depends on
    // the one readdir gave.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = strcasecmp(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    return true;
}

std::string BatchOutputPath(const std::string& outputFolder, const std::string& name) {
    if (outputFolder.empty()) return name;
    return outputFolder.back() == '/' ? outputFolder + name : outputFolder + "/" + name;
}

std::string BatchResultName(const std::vector<std::string>& files, size_t index) {
    const std::string& name = files[index];
    if (!ReadOnlyFormat(name)) return name;
    const std::string glb = GlbName(name);
    // Clashes are found from both sides: with "a.fbx" and "a.gltf" both would become "a.glb", so
    // they become "a_fbx.glb" and "a_gltf.glb". Case is ignored, so "A.glb" clashes with "a.fbx"
    // too.
    for (size_t k = 0; k < files.size(); ++k) {
        if (k == index) continue;
        const bool taken =
            strcasecmp(files[k].c_str(), glb.c_str()) == 0 ||
            (ReadOnlyFormat(files[k]) && strcasecmp(GlbName(files[k]).c_str(), glb.c_str()) == 0);
        if (taken) {
            std::string kept = name;
            kept[name.rfind('.')] = '_';
            return kept + ".glb";
        }
    }
    return glb;
}

}  // namespace mevix
