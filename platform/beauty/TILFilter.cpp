// The filter object of the beauty-filter SDK stand-in.
#include "beauty/TILFilter.h"

namespace beauty {
class BeautyEngine {};
}  // namespace beauty

TILFilter* TILFilter::getInstance() { return new TILFilter(1); }

void TILFilter::destroyFilter() { delete this; }

TILFilter::TILFilter(int number) : number_(number), engine_(std::make_unique<beauty::BeautyEngine>()) {}
TILFilter::~TILFilter() = default;

void TILFilter::setBeauty(int) {}
void TILFilter::setSharpness(int) {}
void TILFilter::setWhite(int) {}
void TILFilter::setBeautyStyle(int) {}
void TILFilter::setGreenScreenFile(const char*, int, bool) {}
int TILFilter::processData(unsigned char*, int, int, int, int) { return -1; }
