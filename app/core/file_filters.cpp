#include "app/core/file_filters.h"

#include <QCoreApplication>

#include "engine/io/formats.h"

namespace mevix {

namespace {

QString Translated(const char* text) {
    return QCoreApplication::translate("FileFilters", text);
}

QString Pattern(const FileFormat& f) {
    return "*" + QString::fromLatin1(f.extension);
}

// "Wavefront file (.obj)": the name and the extensions of the formats.
QString Titled(const char* name, const std::vector<const FileFormat*>& formats) {
    QStringList extensions;
    for (const FileFormat* f : formats) extensions << QString::fromLatin1(f->extension);
    return Translated(name) + " (" + extensions.join(';') + ")";
}

}  // namespace

QStringList OpenFilters() {
    const std::vector<const FileFormat*> formats =
        ListedFormats([](const FileFormat&) { return true; },
                      [](const FileFormat& f) { return f.places.openDialog; });
    QStringList all, each;
    for (size_t i = 0; i < formats.size();) {
        // The formats of one Open group follow each other in the list.
        std::vector<const FileFormat*> group{formats[i]};
        const char* groupName = formats[i]->openGroup;
        for (++i; groupName && i < formats.size() && formats[i]->openGroup &&
                  qstrcmp(formats[i]->openGroup, groupName) == 0;
             ++i)
            group.push_back(formats[i]);
        QStringList patterns;
        for (const FileFormat* f : group) patterns << Pattern(*f) << Pattern(*f).toUpper();
        all << patterns;
        each << Titled(groupName ? groupName : group.front()->dialogName, group) + " (" +
                    patterns.join(' ') + ")";
    }
    return QStringList{Translated("All models (%1)").arg(all.join(' '))} + each +
           QStringList{Translated("All files (*)")};
}

QStringList SaveFilters() {
    const std::vector<const FileFormat*> formats =
        ListedFormats([](const FileFormat& f) { return f.write != nullptr; },
                      [](const FileFormat& f) { return f.places.saveDialog; });
    QStringList lower, upper, each;
    for (const FileFormat* f : formats) {
        lower << Pattern(*f);
        upper << Pattern(*f).toUpper();
        QString patterns = Pattern(*f);
        if (f->letterCase == ExtensionCase::kAny) patterns += " " + Pattern(*f).toUpper();
        each << Titled(f->dialogName, {f}) + " (" + patterns + ")";
    }
    return QStringList{Titled("All models", formats) + " (" + (lower + upper).join(' ') + ")"} +
           each;
}

}  // namespace mevix
