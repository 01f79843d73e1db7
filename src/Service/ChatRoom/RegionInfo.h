// Where the client is: province, city and district, each as the map service's code text and its Chinese name.
//
// Threads: a value; whoever holds one owns it.
#pragma once

#include <string>

struct RegionInfo {
    std::string province;
    std::string provinceCN;
    std::string city;
    std::string cityCN;
    std::string district;
    std::string districtCN;
};
