// A model, its parser context and a recording document host on a pool of
// their own, with a scratch folder for the files a test writes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/document/document_host.h"
#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "engine/reduce/reduce.h"

namespace mevix::test {

// Reduces the model with the engine state's settings until `ratio` of its
// triangles are gone; *half (when given) receives the first stamp at which
// half of them were gone, 0 when the run never got there.
inline bool ReduceNoting(Model& m, float ratio, uint32_t* half = nullptr) {
    struct Half {
        Model* model;
        uint32_t stamp = 0;
        static bool Build(void*, double) { return true; }
        static bool Reduce(void* ctx, double, uint32_t stamp) {
            auto* h = static_cast<Half*>(ctx);
            if (h->stamp == 0 && h->model->trianglesAlive * 2 <= h->model->trianglesAtStart)
                h->stamp = stamp;
            return true;
        }
    } at{&m};
    const bool ok = ReduceModel(m, ReductionSettingsFrom(gEngineState), ratio,
                                {&at, &Half::Build, &Half::Reduce});
    if (half) *half = at.stamp;
    return ok;
}

class FakeHost : public DocumentHost {
public:
    bool openEnabled() override { return openAllowed; }
    bool prepareNewDocument() override { return true; }
    void setDocumentTitle(const char* t) override { title = t; }
    void updateViews() override { ++viewUpdates; }
    bool enterLoaded() override {
        ++loadedCalls;
        return enterLoadedResult;
    }
    void resetToEmpty() override { ++emptyResets; }
    void setDocumentPath(const char* p) override { documentPath = p; }
    bool batchRunning() override { return batch; }
    void showError(const char* caption, const char* text) override {
        ++errorsShown;
        errorCaption = caption;
        errorText = text;
    }
    void resetViewState() override { ++viewResets; }
    void modelReplaced() override { ++replacements; }
    void rememberModelPath() override { ++pathsRemembered; }
    uint32_t shownStamp() override { return stamp; }
    bool shapeSelected(uint32_t shape) override { return selected.count(shape) != 0; }
    void warn(const char* text) override { warnings.emplace_back(text); }

    bool openAllowed = true;
    bool enterLoadedResult = true;
    bool batch = false;
    uint32_t stamp = 0;
    std::set<uint32_t> selected;

    std::string title, documentPath, errorCaption, errorText;
    std::vector<std::string> warnings;
    int viewUpdates = 0, loadedCalls = 0, emptyResets = 0, errorsShown = 0, viewResets = 0,
        replacements = 0, pathsRemembered = 0;
};

// A folder of its own per test, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = ::testing::TempDir() + "mevix-XXXXXX";
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        dir_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::string p = Path(name);
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// A second model on its own pool, for reading back what was written.
struct ModelCopy {
    TagPool pool;
    Model model{pool};
    ParserContext ctx{pool};
    FakeHost host;
    bool Read(const std::string& path) {
        bool counted;
        return ReadModelFile(ctx, model, host, path.c_str(), &counted);
    }
};

class LoadTest : public ::testing::Test {
protected:
    void SetUp() override { InitEngineState(gEngineState); }

    // Reads a file through the envelope, as an open does.
    bool Read(const std::string& path) {
        return ReadModelFile(ctx, model, host, path.c_str(), &lineCounted);
    }
    bool ReadText(const std::string& text, const std::string& name = "m.mevix") {
        return Read(dir.Write(name, text));
    }
    bool Open(const std::string& path) { return OpenDocument(host, ctx, model, path.c_str()); }

    // A native file of one triangle, opened before a file that must leave
    // the model empty, so that what is left over from it would show.
    std::string WriteOneTriangleModel() {
        return dir.Write("previous.mevix",
                         "Mevix\ntriangle 1\nshape 1\nHIERARCHY 1\n>a\n"
                         "SHAPE a\nTRIANGLE 1\n0 0 0\n9 0 0\n0 9 0\n");
    }

    // Opens `previous`, then `path` through a fresh host, and checks that the
    // open succeeds (failure null) or shows "Cannot import <path>: <failure>",
    // that the file type is `type` and that the model is empty either way.
    void ExpectOpensEmpty(const std::string& previous, const std::string& path, uint32_t type,
                          const char* failure, FakeHost& fresh) {
        ASSERT_TRUE(Open(previous));
        ASSERT_EQ(model.triangles.Count(), 1u);
        EXPECT_EQ(OpenDocument(fresh, ctx, model, path.c_str()), failure == nullptr) << path;
        EXPECT_EQ(FileTypeOf(gEngineState), type) << path;
        EXPECT_EQ(RecordsHeld(), 0u) << path;
        EXPECT_EQ(fresh.replacements, 1) << path;
        if (failure) {
            EXPECT_EQ(fresh.errorText, "Cannot import " + path + ": " + failure) << path;
        } else {
            EXPECT_EQ(fresh.errorsShown, 0) << path;
        }
    }

    // Everything the model holds, for checking that a model is empty.
    uint64_t RecordsHeld() const {
        return uint64_t{model.triangles.Count()} + model.points.Count() +
               model.pointCorners.Count() + model.shapes.Count() + model.materials.Count() +
               model.groups.Count() + model.lines.Count() + model.names.Count() +
               model.shapeTriangles.Count() + model.groupTable.Count() + model.buffers.Count() +
               model.attributes.Count() + model.trianglesTotal + model.trianglesAtStart +
               model.pointsAtStart;
    }

    ScratchDir dir;
    TagPool pool;
    Model model{pool};
    ParserContext ctx{pool};
    FakeHost host;
    bool lineCounted = false;
};

}  // namespace mevix::test
