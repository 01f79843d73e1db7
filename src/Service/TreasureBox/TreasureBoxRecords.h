// The treasure box's counted records: a lottery prize and a prize receiver's postal address.
//
// Threads: records; whoever holds a reference may read them.
#pragma once

#include <cstdint>
#include <string>

#include "base/RefObj.h"

class prizeInfo : public base::RefObj {
public:
    std::string id;
    std::string prizeName;
    int32_t prizeType = 0;
    std::string picUrl;
    std::string remark;
    int32_t bonusPoint = 0;
    int32_t blessingCardType = 0;
};

class winnerInfo : public base::RefObj {
public:
    std::string receiverName;
    std::string receiverPhoneNum;
    std::string receiverAddressArea;
    std::string receiverAddressDetail;
};
