// The layer's built-in system resources: the built-in skins (check box, radio box, button, edit border, scroll bars,
// progress bars, tab, header, split bars, drop button, tree toggle, border, slider rail, thumb and position, close
// button), drawn in code and handed out as PNG pictures with one XML list of the skins ("sys:skins").
// SApplication::LoadSystemNamedResource reads them into the built-in skin pool; controls then ask
// SApplication::GetBuiltinSkin(id) with an id below.
// Any thread may read (pictures are made once, under a lock).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/IResProvider.h"

namespace toolkit {

// Ids of the built-in skins (GetBuiltinSkin). The slider thumb is built-in skin 18.
enum SysSkin : int {
    SKIN_SYS_CHECKBOX = 0,     // 8 frames: unchecked normal, hover, pushed, disabled; checked the same
    SKIN_SYS_RADIO = 1,        // 8 frames, as the check box
    SKIN_SYS_BTN_NORMAL = 2,   // frame skin, 4 states
    SKIN_SYS_EDIT_BORDER = 3,  // frame skin, 4 states
    SKIN_SYS_VSCROLLBAR = 4,   // scroll-bar skin: rail, thumb normal, hover, pushed
    SKIN_SYS_HSCROLLBAR = 5,   // the same, horizontal
    SKIN_SYS_PROG_BKGND = 6,   // frame skin
    SKIN_SYS_PROG_BAR = 7,     // frame skin
    SKIN_SYS_VERT_PROG_BKGND = 8,
    SKIN_SYS_VERT_PROG_BAR = 9,
    SKIN_SYS_TAB_PAGE = 10,  // 3 states: normal, hover, selected
    SKIN_SYS_HEADER = 11,    // 3 states
    SKIN_SYS_SPLIT_VERT = 12,
    SKIN_SYS_SPLIT_HORZ = 13,
    SKIN_SYS_DROPBTN = 14,       // 4 states
    SKIN_SYS_TREE_TOGGLE = 15,   // 4 frames: collapsed normal, hover; expanded normal, hover
    SKIN_SYS_BORDER = 16,        // frame skin
    SKIN_SYS_SLIDER_RAIL = 17,   // frame skin
    SKIN_SYS_SLIDER_THUMB = 18,  // 3 states: normal, hover, pushed
    SKIN_SYS_SLIDER_POS = 19,    // frame skin
    SKIN_SYS_CLOSE_BTN = 20,     // 4 states
    SKIN_SYS_COUNT = 21,
};

// The pool name of a built-in skin ("_skin.sys.slider.thumb"); empty for an unknown id.
std::string SysSkinName(int id);

class SSysResProvider : public IResProvider {
public:
    // Type "sys", name "skins": the XML list of the built-in skins. Type "sysimg": the skins' pictures.
    static constexpr const char* kSkinsResId = "sys:skins";

    bool HasResource(const std::string& type, const std::string& name) const override;
    bool GetRawData(const std::string& type, const std::string& name, std::vector<uint8_t>* out) const override;

private:
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::vector<uint8_t>> pictures_;
};

}  // namespace toolkit
