// A room member record: its creation time comes from the wall clock.
#include "Service/ChatRoom/PreparePlayUser.h"

#include "win/Clock.h"

namespace {

// Builds room member records, each constructor stamping the creation time from the wall clock cut
// to whole seconds, so 1999 ms gives 1.
int64_t NowSeconds() { return win::WallMs() / 1000; }

}  // namespace

PreparePlayUser::PreparePlayUser() : createTime(NowSeconds()) {}

PreparePlayUser::PreparePlayUser(std::string id, std::string name, std::string photo)
    : userId(std::move(id)), userName(std::move(name)), userPhoto(std::move(photo)), createTime(NowSeconds()) {}

// A delegating constructor can't initialise members in its own list, so the type is assigned in
// the body.
PreparePlayUser::PreparePlayUser(std::string id, std::string name, std::string photo, PlayType type)
    : PreparePlayUser(std::move(id), std::move(name), std::move(photo)) {
    playType = type;
}

PreparePlayUser::PreparePlayUser(std::string id, std::string name, std::string photo, std::string ctx, PlayType type)
    : PreparePlayUser(std::move(id), std::move(name), std::move(photo)) {
    context = std::move(ctx);
    playType = type;
}
