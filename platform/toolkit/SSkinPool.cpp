// Named skin pools.
#include "toolkit/SSkinPool.h"

#include <pugixml.hpp>

#include "toolkit/SApplication.h"
#include "toolkit/StrUtil.h"
#include "toolkit/ToolkitLog.h"

namespace toolkit {

namespace {
// Keeps skins in a map under their names and fills it from XML: LoadSkins has the application make
// one skin per child element, passes it the attributes and files it through AddSkin, where GetSkin
// then finds it.
const char kUnknownSkinClass[] = "unknown skin class: ";
}

std::shared_ptr<ISkinObj> SSkinPool::GetSkin(const std::string& name) const {
    auto it = skins_.find(name);
    return it == skins_.end() ? nullptr : it->second;
}

bool SSkinPool::AddSkin(std::shared_ptr<ISkinObj> skin) {
    if (!skin || skin->GetName().empty()) return false;
    // A skin already held under this name is replaced.
    skins_[skin->GetName()] = std::move(skin);
    return true;
}

bool SSkinPool::RemoveSkin(const std::string& name) { return skins_.erase(name) != 0; }

int SSkinPool::LoadSkins(const pugi::xml_node& node) {
    SApplication* app = SApplication::getSingletonPtr();
    if (!app) return 0;
    int count = 0;
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        std::shared_ptr<ISkinObj> skin = app->CreateSkinByName(child.name());
        if (!skin) {
            Log(LogLevel::Error, kUnknownSkinClass + std::string(child.name()));
            continue;
        }
        // AddSkin comes last because it files the skin under the name it has once its attributes
        // are set.
        for (pugi::xml_attribute a : child.attributes()) skin->SetAttribute(ToWide(a.name()), ToWide(a.value()), true);
        skin->OnInitFinished();
        // A nameless skin is dropped uncounted; a repeated name counts again.
        if (AddSkin(skin)) count++;
    }
    return count;
}

}  // namespace toolkit
