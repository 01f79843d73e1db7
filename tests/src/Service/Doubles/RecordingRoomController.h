// The live-room controller as the windows reach it (ILiveRoomManager), for the window tests: every operation goes to
// the real controller (LiveRoomManager, made and loaded by the registry as usual), except the chat messages handed to
// the members' SendMsg while `sendMsg` is set, which go to that function instead of being sent: a test reads what a
// window's chat input hands over.
//
// Threads: UI thread only, as the controller.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Manager/ILiveRoomManager.h"
#include "Manager/LiveRoomManager.h"
#include "Manager/Room/IRoomExams.h"
#include "Manager/Room/IRoomMembers.h"
#include "Module/ModuleManager.h"

class RecordingRoomController : public ILiveRoomManager {
public:
    static RecordingRoomController& Instance() {
        static RecordingRoomController controller;
        return controller;
    }
    // Registers the controller's row with this object as its interface; the module loaded is the real controller.
    static void Register() {
        Instance().sendMsg = nullptr;
        ModuleManager::Register(
            typeid(ILiveRoomManager), [] { return static_cast<void*>(static_cast<ILiveRoomManager*>(&Instance())); },
            &LiveRoomManager::ModuleRow, &LiveRoomManager::ExistsRow);
    }
    // The real controller behind it, reached through its interface.
    static ILiveRoomManager* Real() { return LiveRoomManager::Create(); }

    // Is handed what SendMsg is, instead of the controller, while set.
    std::function<void(Im::Conversation*, Im::ImMsg*)> sendMsg;

    ChatLineKind ChatLineKindFor(const ChatLineOptions& options) override { return Real()->ChatLineKindFor(options); }
    bool IsEntering() override { return Real()->IsEntering(); }
    void ShowMainWnd() override { Real()->ShowMainWnd(); }
    void UpdateUserInfo() override { Real()->UpdateUserInfo(); }
    void RefreshAcl() override { Real()->RefreshAcl(); }
    bool CheckGroupDiscussBlocking() override { return Real()->CheckGroupDiscussBlocking(); }
    IRoomLeave& Leave() override { return Real()->Leave(); }
    IRoomDevices& Devices() override { return Real()->Devices(); }
    IRoomMicLink& MicLink() override { return Real()->MicLink(); }
    IRoomShares& Shares() override { return Real()->Shares(); }
    IRoomCourseware& Courseware() override { return Real()->Courseware(); }
    IRoomCommerce& Commerce() override { return Real()->Commerce(); }
    IRoomOnAir& OnAir() override { return Real()->OnAir(); }
    IRoomPicture& Picture() override { return Real()->Picture(); }
    IRoomEntry& Entry() override { return Real()->Entry(); }
    IRoomExams& Exams() override { return Real()->Exams(); }
    IRoomMembers& Members() override { return members_; }

private:
    // The real controller's members, but for SendMsg while `sendMsg` is set.
    class RecordingMembers final : public IRoomMembers {
    public:
        explicit RecordingMembers(RecordingRoomController& owner) : owner_(owner) {}
        void ShowPersonInfo(const std::string& roomId, const std::string& userId, bool muted) override {
            Real()->Members().ShowPersonInfo(roomId, userId, muted);
        }
        void MuteRoom(const std::string& roomId, bool mute, ResultCallback done) override {
            Real()->Members().MuteRoom(roomId, mute, std::move(done));
        }
        void MuteUser(const std::string& roomId, const std::string& userId, const std::string& name, bool mute,
                      ResultCallback done) override {
            Real()->Members().MuteUser(roomId, userId, name, mute, std::move(done));
        }
        void FollowUser(const std::string& roomId, const std::string& userId, bool follow,
                        ResultCallback done) override {
            Real()->Members().FollowUser(roomId, userId, follow, std::move(done));
        }
        void SendMsg(Im::Conversation* conversation, Im::ImMsg* msg) override {
            if (owner_.sendMsg) return owner_.sendMsg(conversation, msg);
            Real()->Members().SendMsg(conversation, msg);
        }

    private:
        RecordingRoomController& owner_;
    };

    RecordingRoomController() = default;

    RecordingMembers members_{*this};
};
