// One product of a room's recommended-products list, as the list window shows it and the controller opens it.
// Counted (RefObj): made with one reference; a picture download in flight holds one more.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class RecommendProductsContext : public base::RefObj {
public:
    std::string id;
    std::string name;
    std::string description;
    std::string price;        // the price as shown
    std::string productUrl;   // the picture's address
    std::string productLink;  // the product's page
    std::string localPath;    // the downloaded picture, empty until it arrived
    int kind = 0;
    bool synced = false;
    bool busy = false;  // an open request for this product runs
};
