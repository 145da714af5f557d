#include "app/core/batch_driver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include "engine/io/model_files.h"
#include "engine/memory/messages.h"
#include "render/render_gl.h"

namespace mevix {

namespace {

std::string Tr(const char* text) {
    return QCoreApplication::translate("BatchDriver", text).toLocal8Bit().toStdString();
}

}  // namespace

bool BatchDriver::start(const std::string& input, const std::string& output, uint32_t percent,
                        BatchJoining joining) {
    if (!run_.Begin(input, output, percent, joining)) {
        gEngineState.reductionRatio = 1.0f;
        host_.inform(run_.NoFilesText());
        return false;
    }
    gEngineState.reductionRatio = run_.Ratio();
    host_.commandsChanged();
    scheduleIdle();
    return true;
}

void BatchDriver::scheduleIdle() {
    host_.later([this] { idle(); });
}

void BatchDriver::idle() {
    if (run_.running && run_.nextFilePending) {
        run_.nextFilePending = false;
        if (!startFile()) {
            summary();
            return;
        }
    }
    if (run_.stopped) summary();
}

bool BatchDriver::startFile() {
    if (!run_.HasFile() || !QFileInfo(QString::fromLocal8Bit(run_.inputFolder.c_str())).isDir())
        return false;
    const std::string path = run_.CurrentPath();
    host_.beginFile(run_.CurrentName(), path);
    if (FileTypeFromPath(run_.CurrentName().c_str()) == kFileVrml) {
        // The import program's notification goes on with the file.
        host_.importFile(path);
        return true;
    }
    host_.openFile(path);
    fileLoaded();
    return true;
}

void BatchDriver::fileLoaded() {
    if (!run_.running) return;
    if (host_.loadedTriangles() == 0) {
        // A file that could not be read: no message in a batch, the reason
        // goes into the summary. A file read without a fault may still hold
        // no triangle.
        if (gEngineState.code == kMsgNoError) return skip(Tr("no triangles found"));
        return skipPending(kMsgCannotImport);
    }
    if (run_.joining != kBatchNoJoin) host_.join(run_.joining == kBatchJoinAdjoining);
    host_.titleChanged();
    host_.startReduction();
    host_.stepped(BatchStep::kReductionStarted);
}

void BatchDriver::skip(const std::string& why) {
    run_.CountSkipped(why);
    next();
}

void BatchDriver::skipPending(MessageId wrapper) {
    const std::string why = PendingReason(gEngineState, wrapper);
    gEngineState.code = kMsgNoError;
    skip(why);
}

void BatchDriver::reductionEnded(bool ok, const std::string& message) {
    if (run_.running && !ok && !message.empty()) {
        skip(message);
    } else if (run_.running) {
        run_.savePending = true;
        host_.later([this] { saveStep(); });
    } else if (run_.stopped) {
        scheduleIdle();
    }
}

void BatchDriver::stop() {
    if (run_.running) run_.Stop();
}

void BatchDriver::saveStep() {
    if (!run_.savePending) return;
    run_.savePending = false;
    if (!run_.running || !run_.HasFile()) return;
    const QString output = QString::fromLocal8Bit(run_.outputFolder.c_str());
    const QFileInfo folder(output);
    if (!folder.isDir() || !folder.isWritable())
        return skip(
            QCoreApplication::translate("BatchDriver", "the output folder %1 cannot be written")
                .arg(output)
                .toLocal8Bit()
                .toStdString());
    const uint32_t shown = host_.showShare(run_.percent);
    if (shown == kDisplayLevelOriginal || shown == 0xFFFFFFFFu)
        return skip(Tr("no triangle could be removed"));
    std::vector<std::string> notes;
    const bool saved = host_.saveShown(run_.OutputPath(), notes);
    // A file that was not saved has its reason; one saved all the same keeps
    // its notes (a picture left behind) for the summary.
    if (saved)
        for (const std::string& note : notes) run_.Note(note);
    if (!saved) return skipPending(kMsgCannotExport);
    run_.CountReduced();
    host_.stepped(BatchStep::kResultWritten);
    next();
}

void BatchDriver::next() {
    if (!run_.running) return;
    if (run_.HasFile()) {
        run_.nextFilePending = true;
        scheduleIdle();
    } else {
        summary();
    }
}

void BatchDriver::summary() {
    const std::string text = run_.Summary();
    run_.End();
    gEngineState.reductionRatio = 1.0f;
    host_.titleChanged();
    host_.commandsChanged();
    host_.inform(text);
}

}  // namespace mevix
