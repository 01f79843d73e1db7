// The camera filter chain.
#include "Service/AV/AVFilterChain.h"

AVFilterChain::AVFilterChain() = default;
AVFilterChain::~AVFilterChain() = default;

void AVFilterChain::Process(NS_VelkanliveSdk::VideoFrame* frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    (void)frame;
}
