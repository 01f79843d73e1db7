// The one builder of form bodies for the live back end's requests ("key=value" pairs joined with "&"): every value is
// percent-encoded (letters and digits stay, every other byte becomes %XX), so a value holding "&", "=", blanks or
// non-ASCII text arrives as one field, unchanged after decoding. Keys are the requests' own fixed names and are
// written as they are.
//
// Threads: plain value; any thread.
#pragma once

#include <string>

namespace VKLIVE_COMMON {

class FormBody {
public:
    FormBody& Add(const std::string& key, const std::string& value);
    FormBody& Add(const std::string& key, long long value);
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

}  // namespace VKLIVE_COMMON
