// The room's members and chat as the main window and the member card reach them: the member card, the staff's mutes
// of the room and of one member, following a member, and the one door through which the chat input sends.
//
// Threads: UI thread only; completions run there, each once when its operation ends.
#pragma once

#include <functional>
#include <string>

namespace Im {
class Conversation;
class ImMsg;
}  // namespace Im

class IRoomMembers {
public:
    // (code, text): code 0 is success.
    using ResultCallback = std::function<void(int, const std::string&)>;

    // The member card of `userId` in `roomId` (`muted`: the member is muted now).
    virtual void ShowPersonInfo(const std::string& roomId, const std::string& userId, bool muted) = 0;
    // One platform request of each kind at a time: a second one while the first is out is dropped.
    virtual void MuteRoom(const std::string& roomId, bool mute, ResultCallback done) = 0;
    virtual void MuteUser(const std::string& roomId, const std::string& userId, const std::string& name, bool mute,
                          ResultCallback done) = 0;
    virtual void FollowUser(const std::string& roomId, const std::string& userId, bool follow, ResultCallback done) = 0;
    // Sends the chat input's message under the room's mute rules.
    virtual void SendMsg(Im::Conversation* conversation, Im::ImMsg* msg) = 0;

protected:
    ~IRoomMembers() = default;
};
