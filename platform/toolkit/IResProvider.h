// A source of UI resources (layouts, the UI definition, pictures, translations) addressed by type and name.
// Any thread may read; providers are set up on the UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

class IResProvider {
public:
    virtual ~IResProvider() = default;
    virtual bool HasResource(const std::string& type, const std::string& name) const = 0;
    virtual bool GetRawData(const std::string& type, const std::string& name, std::vector<uint8_t>* out) const = 0;
};

// Splits "TYPE:NAME" ("layout:msg_box"); a text without ":" is a name without type.
void SplitResId(const std::string& resId, std::string* type, std::string* name);

}  // namespace toolkit
