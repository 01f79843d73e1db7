// Construction of the room engine's stream records from the parsed stream records.
#include "libVKLive/CStream.h"

#include <utility>

namespace VKLIVE_INTER {

CStream::CStream(std::shared_ptr<PullStreamInfo> pull) : pullInfo_(std::move(pull)), direction_(kPulled) {
    if (pullInfo_) {
        streamId_ = pullInfo_->sid;
        streamName_ = pullInfo_->sn;
        userId_ = pullInfo_->uid;
    }
    idText_ = std::to_string(streamId_);
    name_ = idText_;
}

CStream::CStream(std::shared_ptr<PushStreamInfo> push) : pushInfo_(std::move(push)), direction_(kPushed) {
    if (pushInfo_) {
        streamId_ = pushInfo_->streamId;
        streamName_ = pushInfo_->streamName;
    }
    idText_ = std::to_string(streamId_);
    name_ = idText_;
}

}  // namespace VKLIVE_INTER
