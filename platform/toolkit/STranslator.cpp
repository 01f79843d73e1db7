// Translation tables.
#include "toolkit/STranslator.h"

#include <pugixml.hpp>

#include "toolkit/StrUtil.h"

namespace toolkit {

bool STranslator::Load(const pugi::xml_node& language) {
    if (std::string(language.name()) != "language") return false;
    name_ = language.attribute("name").value();
    for (pugi::xml_node ctx : language.children("context")) {
        std::wstring context = ToWide(ctx.attribute("name").value());
        for (pugi::xml_node item : ctx.children("item")) {
            // An item repeated under the same context replaces the earlier one. A second Load adds
            // to the table instead of clearing it.
            items_[{context, ToWide(item.attribute("src").value())}] = ToWide(item.attribute("dst").value());
        }
    }
    return true;
}

bool STranslator::tr(const std::wstring& text, const std::wstring& context, std::wstring* out) const {
    auto it = items_.find({context, text});
    // A text missing from its own context may still be found under the empty one; when neither has
    // it, *out is left untouched.
    if (it == items_.end() && !context.empty()) it = items_.find({L"", text});
    if (it == items_.end()) return false;
    *out = it->second;
    return true;
}

}  // namespace toolkit
