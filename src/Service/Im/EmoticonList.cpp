// The emoticon list file and its two tables.
#include "Service/Im/EmoticonList.h"

#include <json/value.h>

#include <exception>

#include "Service/Im/TxCustomMsgReader.h"
#include "base/FileIo.h"

namespace Im {

// Reads the pairs into two maps, one for each direction, so that NameOf and CodeOf both look up by
// key. Load empties the maps first, so a failed reload leaves an empty list and not the old one.
bool EmoticonList::Load(const std::string& file) {
    nameByCode_.clear();
    codeByName_.clear();
    std::string text;
    if (!base::ReadWholeFile(file, text).Ok()) return false;
    Json::Value list;
    try {
        if (!ParseJsonText(text, list) || !list.isArray()) return false;
    } catch (const std::exception&) {
        return false;
    }
    for (const Json::Value& pair : list) {
        if (!pair.isArray() || pair.size() < 2 || !pair[0].isString() || !pair[1].isString()) continue;
        const std::string code = pair[0].asString();
        const std::string name = pair[1].asString();
        // emplace keeps an existing key, and each table decides by itself: after ["0001", "a"] and
        // ["0001", "b"], code 0001 gives "a" while name "b" still gives 0001.
        nameByCode_.emplace(code, name);
        codeByName_.emplace(name, code);
    }
    return true;
}

std::string EmoticonList::NameOf(const std::string& code) const {
    auto found = nameByCode_.find(code);
    return found == nameByCode_.end() ? std::string() : found->second;
}

std::string EmoticonList::CodeOf(const std::string& name) const {
    auto found = codeByName_.find(name);
    return found == codeByName_.end() ? std::string() : found->second;
}

}  // namespace Im
