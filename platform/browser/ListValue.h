// The argument list of a process message: indexed values that are empty, int or string.
// Threads: one thread at a time; a message's list is handed over with the message.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace browser {

enum ValueType { VTYPE_NULL = 0, VTYPE_INT = 1, VTYPE_STRING = 2 };

class ListValue {
public:
    size_t GetSize() const { return items_.size(); }
    // Grows with empty entries or shrinks to `size`.
    void SetSize(size_t size) { items_.resize(size); }
    ValueType GetType(size_t index) const;
    // Setting past the end grows the list.
    void SetInt(size_t index, int value);
    void SetString(size_t index, const std::string& value);
    // 0 / "" for a missing entry or one of another type.
    int GetInt(size_t index) const;
    std::string GetString(size_t index) const;

private:
    using Item = std::variant<std::monostate, int, std::string>;
    std::vector<Item> items_;
};

}  // namespace browser
