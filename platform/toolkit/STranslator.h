// The layer's translator: texts of a "language" element (<context name=""><item src="" dst=""/></context>).
// UI thread only.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "toolkit/ITranslator.h"

namespace pugi {
class xml_node;
}

namespace toolkit {

class STranslator : public ITranslator {
public:
    // Reads a "language" element; answers false when it is not one.
    bool Load(const pugi::xml_node& language);
    const std::string& GetName() const { return name_; }
    size_t Count() const { return items_.size(); }
    // Looks in the given context first, then in the empty one.
    bool tr(const std::wstring& text, const std::wstring& context, std::wstring* out) const override;

private:
    std::string name_;
    std::map<std::pair<std::wstring, std::wstring>, std::wstring> items_;  // (context, source) -> translation
};

}  // namespace toolkit
