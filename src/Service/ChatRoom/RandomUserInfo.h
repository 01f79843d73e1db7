// A candidate of a random roll call: who, the avatar address (replaced by the local file once downloaded), gender
// and company. Counted (RefObj) where it travels by pointer; lists of candidates are copied by value.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class RandomUserInfo : public base::RefObj {
public:
    RandomUserInfo() = default;
    RandomUserInfo(std::string id, std::string name, std::string avatar, int gender, std::string company)
        : userId(std::move(id)),
          userName(std::move(name)),
          userAvatar(std::move(avatar)),
          sex(gender),
          companyName(std::move(company)) {}

    std::string userId;
    std::string userName;
    std::string userAvatar;
    int sex = 0;  // 1 male ("M"), 2 female ("F"), 0 unknown
    std::string companyName;
};
