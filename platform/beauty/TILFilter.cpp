// The filter object of the beauty-filter SDK stand-in: records each call with the test controls and hands the work
// to its engine.
#include "beauty/TILFilter.h"

#include <cstdio>
#include <string>

#include "beauty/BeautyControls.h"
#include "beauty/BeautyEngine.h"

namespace {

// Pairs each filter object with a number from the test controls and an engine of its own. Setter
// calls are recorded under that number first and then passed to the engine, which keeps the
// settings until processData applies them to a frame. The object lives on the heap from
// getInstance to destroyFilter.
constexpr char kLogUnreadable[] = "green screen file '%s' cannot be read: keying off";

std::string Call(const char* name, int value) { return std::string(name) + "(" + std::to_string(value) + ")"; }

}  // namespace

TILFilter* TILFilter::getInstance() {
    beauty::BeautyControls& controls = beauty::BeautyControls::Instance();
    // Checked before Created, so a scripted failure uses up no number and leaves the live count
    // unchanged.
    if (controls.TakeGetInstanceFailure()) return nullptr;
    return new TILFilter(controls.Created());
}

void TILFilter::destroyFilter() {
    // Must come before the delete, because number_ is a member.
    beauty::BeautyControls::Instance().Destroyed(number_);
    delete this;
}

TILFilter::TILFilter(int number) : number_(number), engine_(std::make_unique<beauty::BeautyEngine>()) {}
// Defined here because the header only forward-declares BeautyEngine, and unique_ptr needs the
// full type to delete it.
TILFilter::~TILFilter() = default;

void TILFilter::setBeauty(int level) {
    // The level is recorded as given and clamped only in the engine: 15 is logged as setBeauty(15)
    // but filters as 10.
    beauty::BeautyControls::Instance().RecordCall(number_, Call("setBeauty", level));
    engine_->SetBeauty(level);
}

void TILFilter::setSharpness(int level) {
    beauty::BeautyControls::Instance().RecordCall(number_, Call("setSharpness", level));
    engine_->SetSharpness(level);
}

void TILFilter::setWhite(int level) {
    beauty::BeautyControls::Instance().RecordCall(number_, Call("setWhite", level));
    engine_->SetWhite(level);
}

void TILFilter::setBeautyStyle(int style) {
    beauty::BeautyControls::Instance().RecordCall(number_, Call("setBeautyStyle", style));
    engine_->SetStyle(style);
}

void TILFilter::setGreenScreenFile(const char* file, int length, bool flag) {
    // Takes exactly length bytes, so file needs no terminating zero; a null pointer or a length of
    // 0 or less becomes the empty name that turns keying off.
    const std::string name = file != nullptr && length > 0 ? std::string(file, static_cast<size_t>(length)) : "";
    beauty::BeautyControls& controls = beauty::BeautyControls::Instance();
    controls.RecordCall(number_,
                        "setGreenScreenFile(" + name + "," + std::to_string(length) + "," + (flag ? "1" : "0") + ")");
    if (name.empty()) {
        engine_->ClearGreenScreen();
        return;
    }
    if (!engine_->SetGreenScreen(name, flag)) {
        char line[512];
        std::snprintf(line, sizeof(line), kLogUnreadable, name.c_str());
        controls.Log(line);
    }
}

int TILFilter::processData(unsigned char* data, int length, int width, int height, int format) {
    // Counted before the engine checks its arguments, so a frame refused with -1 counts too.
    beauty::BeautyControls::Instance().RecordProcess(number_);
    return engine_->Process(data, length, width, height, format);
}
