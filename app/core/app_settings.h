// The desktop program's stored settings: every section and key it reads or
// writes is named here and nowhere else, so that what a user's settings
// file holds stays readable by the next version. Each value is read from
// the store when asked and written at once, as QSettings does.
#pragma once

#include <QRect>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace mevix {

class AppSettings {
public:
    // The application's own store (organisation and application names as set
    // on the application object).
    AppSettings() = default;
    // A store of its own in an INI file.
    explicit AppSettings(const QString& file) : settings_(file, QSettings::IniFormat) {}
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    // Where the Open dialog and the batch's folder choosers start.
    QString modelsFolder() const;
    void setModelsFolder(const QString& folder);
    // The installation folder an installer recorded; empty when none did.
    QString installFolder() const;
    // Where the last Save As wrote.
    QString saveFolder() const;
    void setSaveFolder(const QString& folder);
    QStringList recentFiles() const;
    void setRecentFiles(const QStringList& files);

    // The window's place: 2 when maximized, else 0; its normal geometry.
    int layoutSize() const;
    QRect layoutRect() const;
    void setLayout(int size, const QRect& rect);
    void setLayoutSize(int size);

    // The last accepted batch's choices; an entry never written is empty or
    // not ok.
    QString batchInputFolder() const;
    QString batchOutputFolder() const;
    int batchRemovePercent(bool* ok) const;
    int batchJoining(int missing) const;
    void setBatch(const QString& input, const QString& output, int removePercent, int joining);

    // The file an import program is to convert (see the import exchange).
    void setImportFile(const QString& path);
    // The path of the document a save was made from.
    void setSavedDocument(const QString& path);

    // The store itself, for the import exchange's own keys.
    QSettings& store() { return settings_; }

private:
    mutable QSettings settings_;
};

}  // namespace mevix
