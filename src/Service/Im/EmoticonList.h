// The emoticon list: pairs of a four-digit code and a name, read from "list.json" in the emoticon folder (a JSON
// array of [code, name] pairs). In chat text an emoticon is its name in square brackets; its picture is the folder's
// "<code>@2x.png". When a code or a name occurs twice, the first pair wins.
//
// Threads: filled once at load; read on the UI thread.
#pragma once

#include <map>
#include <string>

namespace Im {

class EmoticonList {
public:
    // Reads the list file; false (and an empty list) when it is missing or not a JSON array. Entries that are not
    // pairs of texts are skipped.
    bool Load(const std::string& file);
    // The name of `code`, "" when the list has none.
    std::string NameOf(const std::string& code) const;
    // The code of `name`, "" when the list has none.
    std::string CodeOf(const std::string& name) const;
    size_t Size() const { return nameByCode_.size(); }

private:
    std::map<std::string, std::string> nameByCode_;
    std::map<std::string, std::string> codeByName_;
};

}  // namespace Im
