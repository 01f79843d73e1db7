// A product recommended in a room. Counted (RefObj): made with one reference; every field starts empty, 0 or false.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class RecommendProductsItem : public base::RefObj {
public:
    std::string id;
    std::string name;
    std::string describe;
    std::string price;  // as the platform writes it
    int priceUnit = 0;
    std::string productLink;
    std::string productUrl;
    bool isSyncProduct = false;  // the product the room pushes now
};
