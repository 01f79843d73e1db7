// A pool of named skins: the program's (from the UI definition) or the layer's built-in one.
// UI thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/ISkinObj.h"

namespace pugi {
class xml_node;
}

namespace toolkit {

class SSkinPool {
public:
    std::shared_ptr<ISkinObj> GetSkin(const std::string& name) const;
    // Adds (or replaces) a skin under its name; answers false for a skin without name.
    bool AddSkin(std::shared_ptr<ISkinObj> skin);
    bool RemoveSkin(const std::string& name);
    size_t Count() const { return skins_.size(); }
    // Creates the skins of a <skin> element (one child per skin, named by its class); answers how many.
    int LoadSkins(const pugi::xml_node& node);

private:
    std::map<std::string, std::shared_ptr<ISkinObj>> skins_;
};

}  // namespace toolkit
