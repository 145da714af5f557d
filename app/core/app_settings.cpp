#include "app/core/app_settings.h"

#include "exchange/import_exchange.h"

namespace mevix {

namespace {

// Section and key names as earlier versions stored them.
constexpr char kModelsPath[] = "Settings/ModelsPath";
constexpr char kInstPath[] = "Settings/InstPath";
constexpr char kSavePath[] = "Settings/SavePath";
constexpr char kRecentFiles[] = "Recent File List/Files";
constexpr char kLayoutSize[] = "Layout/Size";
constexpr char kLayoutRect[] = "Layout/Rect";
constexpr char kBatchInput[] = "Batch/InputFolder";
constexpr char kBatchOutput[] = "Batch/OutputFolder";
constexpr char kBatchRemove[] = "Batch/Remove";
constexpr char kBatchJoining[] = "Batch/Joining";
constexpr char kSavedDocument[] = "Processes/pathName";

}  // namespace

QString AppSettings::modelsFolder() const {
    return settings_.value(kModelsPath).toString();
}

void AppSettings::setModelsFolder(const QString& folder) {
    settings_.setValue(kModelsPath, folder);
}

QString AppSettings::installFolder() const {
    return settings_.value(kInstPath).toString();
}

QString AppSettings::saveFolder() const {
    return settings_.value(kSavePath).toString();
}

void AppSettings::setSaveFolder(const QString& folder) {
    settings_.setValue(kSavePath, folder);
}

QStringList AppSettings::recentFiles() const {
    return settings_.value(kRecentFiles).toStringList();
}

void AppSettings::setRecentFiles(const QStringList& files) {
    settings_.setValue(kRecentFiles, files);
}

int AppSettings::layoutSize() const {
    return settings_.value(kLayoutSize, 0).toInt();
}

QRect AppSettings::layoutRect() const {
    return settings_.value(kLayoutRect).toRect();
}

void AppSettings::setLayoutSize(int size) {
    settings_.setValue(kLayoutSize, size);
}

void AppSettings::setLayout(int size, const QRect& rect) {
    setLayoutSize(size);
    if (rect.isValid()) settings_.setValue(kLayoutRect, rect);
}

QString AppSettings::batchInputFolder() const {
    return settings_.value(kBatchInput).toString();
}

QString AppSettings::batchOutputFolder() const {
    return settings_.value(kBatchOutput).toString();
}

int AppSettings::batchRemovePercent(bool* ok) const {
    return settings_.value(kBatchRemove).toInt(ok);
}

int AppSettings::batchJoining(int missing) const {
    return settings_.value(kBatchJoining, missing).toInt();
}

void AppSettings::setBatch(const QString& input, const QString& output, int removePercent,
                           int joining) {
    settings_.setValue(kBatchInput, input);
    settings_.setValue(kBatchOutput, output);
    settings_.setValue(kBatchRemove, removePercent);
    settings_.setValue(kBatchJoining, joining);
}

void AppSettings::setImportFile(const QString& path) {
    settings_.setValue(kImportFileKey, path);
}

void AppSettings::setSavedDocument(const QString& path) {
    settings_.setValue(kSavedDocument, path);
}

}  // namespace mevix
