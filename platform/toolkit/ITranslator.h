// Translates the texts of layouts and programs ("tr").
// UI thread only.
#pragma once

#include <string>

namespace toolkit {

class ITranslator {
public:
    virtual ~ITranslator() = default;
    // Answers true and the translation when the text has one in the context (or without context).
    virtual bool tr(const std::wstring& text, const std::wstring& context, std::wstring* out) const = 0;
};

}  // namespace toolkit
