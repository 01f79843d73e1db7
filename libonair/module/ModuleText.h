// The capture, encoder and output modules' shared display-text table: labels and names are looked up by key, and a
// key the table lacks (or every key while no table is loaded, as in the engine, which loads none) reads as itself.
//
// Threads: any thread. A text stays valid until the table is replaced or freed; the engine does neither while
// modules run.
#pragma once

#include <string>

namespace onair_modules {

class ModuleText {
public:
    // The table's text for `key`, else `key` itself.
    static const char* Get(const char* key);
    // Drops the old table and loads "<folder>/en-US.ini" and, for another locale, "<folder>/<locale>.ini" over it.
    // False (and no table) when the default file does not load.
    static bool SetLocale(const std::string& folder, const std::string& locale);
    static void FreeLocale();
};

}  // namespace onair_modules
