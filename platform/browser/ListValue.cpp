// Argument lists of process messages.
#include "browser/ListValue.h"

namespace browser {

// Keeps message arguments by index in variants, whose default is the empty entry. Setters grow the
// list to reach their index and replace whatever type was there, while getters test bounds and
// type first and fall back to a default instead of throwing.
ValueType ListValue::GetType(size_t index) const {
    if (index >= items_.size()) return VTYPE_NULL;
    if (std::holds_alternative<int>(items_[index])) return VTYPE_INT;
    if (std::holds_alternative<std::string>(items_[index])) return VTYPE_STRING;
    return VTYPE_NULL;
}

void ListValue::SetInt(size_t index, int value) {
    // Setting index 3 of an empty list makes its size 4 and leaves entries 0 to 2 as VTYPE_NULL.
    if (index >= items_.size()) items_.resize(index + 1);
    items_[index] = value;
}

void ListValue::SetString(size_t index, const std::string& value) {
    if (index >= items_.size()) items_.resize(index + 1);
    items_[index] = value;
}

int ListValue::GetInt(size_t index) const {
    if (index >= items_.size()) return 0;
    const int* v = std::get_if<int>(&items_[index]);
    return v ? *v : 0;
}

std::string ListValue::GetString(size_t index) const {
    if (index >= items_.size()) return {};
    const std::string* v = std::get_if<std::string>(&items_[index]);
    return v ? *v : std::string();
}

}  // namespace browser
