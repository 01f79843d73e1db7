// A resource provider over a folder (the UI resources folder `resources/`): "TYPE:NAME" is the file TYPE/NAME,
// with ".xml" or ".png" added when the name has no such file. Names never leave the folder.
// Reads from any thread; made on the UI thread.
#pragma once

#include <string>

#include "toolkit/IResProvider.h"

namespace toolkit {

class SResProviderFiles : public IResProvider {
public:
    // Answers false when the folder does not exist.
    bool Init(const std::string& folder);
    const std::string& Folder() const { return folder_; }
    bool HasResource(const std::string& type, const std::string& name) const override;
    bool GetRawData(const std::string& type, const std::string& name, std::vector<uint8_t>* out) const override;
    // The file a resource maps to ("" when there is none).
    std::string ResolvePath(const std::string& type, const std::string& name) const;

private:
    std::string folder_;
};

}  // namespace toolkit
