// The modules' shared display-text table over libobs's text lookup.
#include "module/ModuleText.h"

#include <util/text-lookup.h>

#include <mutex>

namespace onair_modules {

namespace {

constexpr char kDefaultLocale[] = "en-US";
constexpr char kLocaleSuffix[] = ".ini";

struct Table {
    std::mutex mutex;
    lookup_t* lookup = nullptr;
};

Table& TheTable() {
    static Table table;
    return table;
}

}  // namespace

const char* ModuleText::Get(const char* key) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    const char* text = nullptr;
    if (table.lookup != nullptr && text_lookup_getstr(table.lookup, key, &text)) return text;
    return key;
}

bool ModuleText::SetLocale(const std::string& folder, const std::string& locale) {
    FreeLocale();
    const std::string base = folder + "/" + kDefaultLocale + kLocaleSuffix;
    lookup_t* lookup = text_lookup_create(base.c_str());
    if (lookup == nullptr) return false;
    if (!locale.empty() && locale != kDefaultLocale) {
        const std::string own = folder + "/" + locale + kLocaleSuffix;
        text_lookup_add(lookup, own.c_str());
    }
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.lookup = lookup;
    return true;
}

void ModuleText::FreeLocale() {
    Table& table = TheTable();
    lookup_t* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        old = table.lookup;
        table.lookup = nullptr;
    }
    if (old != nullptr) text_lookup_destroy(old);
}

}  // namespace onair_modules
