// The files assimp opens while it reads a model: the model file itself and
// whatever it names (glTF buffers and images, ...). assimp opens them by
// name wherever the name leads and waits on a pipe for ever; this file
// system gives it only regular files (checked on a descriptor opened
// without blocking) and, besides the model file, only files in the model's
// folder and below it.
#pragma once

#include <assimp/DefaultIOSystem.h>

#include <string>

namespace mevix {

class ModelFolderIO : public Assimp::DefaultIOSystem {
public:
    // `modelPath` is the file given to the importer.
    explicit ModelFolderIO(const char* modelPath);

    bool Exists(const char* path) const override;
    Assimp::IOStream* Open(const char* path, const char* mode = "rb") override;

    // Why the last file refused was refused ("the buffer x.bin is not read:
    // ..."); empty when none was.
    const std::string& refusal() const { return refusal_; }

private:
    // The path to open for `path`, or empty with the reason in `why`;
    // `shown` (when given) gets the name as the model gives it.
    std::string Allowed(const char* path, std::string& why, std::string* shown = nullptr) const;

    void Refuse(const std::string& why) const;

    std::string modelPath_;
    std::string folder_;  // the model's folder, absolute
    mutable std::string refusal_;
    mutable bool refused_ = false;
};

}  // namespace mevix
