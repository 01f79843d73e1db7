// A gift item of a chat message: the gift's code, name, price and count. It is shown, never sent as text.
//
// Threads: belongs to the thread of the content that holds it.
#pragma once

#include <string>

#include "Service/Im/ImItem.h"

namespace Im {

class ItemGift : public ImItem {
public:
    ItemGift(std::string code, std::string name, int price, int count)
        : code_(std::move(code)), name_(std::move(name)), price_(price), count_(count) {}

    int GetType() const override { return kGift; }
    const std::string& GetCode() const { return code_; }
    const std::string& GetName() const { return name_; }
    int GetPrice() const { return price_; }
    int GetCount() const { return count_; }

private:
    std::string code_;
    std::string name_;
    int price_;
    int count_;
};

}  // namespace Im
