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
    void ShareDesktop() override { Real()->ShareDesktop(); }
    void ShareDesktopOff(ResultCallback done) override { Real()->ShareDesktopOff(std::move(done)); }
    void ShareWnd() override { Real()->ShareWnd(); }
    void ShareWndOff(ResultCallback done) override { Real()->ShareWndOff(std::move(done)); }
    void ShareRegion() override { Real()->ShareRegion(); }
    void ShareRegionOff(ResultCallback done) override { Real()->ShareRegionOff(std::move(done)); }
    void ShareOff(ResultCallback done) override { Real()->ShareOff(std::move(done)); }
    void ShareMediaFile(const std::string& path) override { Real()->ShareMediaFile(path); }
    void ShareMediaFileOff(ResultCallback done) override { Real()->ShareMediaFileOff(std::move(done)); }
    bool ShareMediaControl(int command, int64_t seconds) override {
        return Real()->ShareMediaControl(command, seconds);
    }
    void ShareMediaProcess(const std::string& exePath) override { Real()->ShareMediaProcess(exePath); }
    void ShareMediaProcessOff(ResultCallback done) override { Real()->ShareMediaProcessOff(std::move(done)); }
    void SetMediaProgressUpdate(bool update) override { Real()->SetMediaProgressUpdate(update); }
    int GetMicVolume() override { return Real()->GetMicVolume(); }
    void SetMicVolume(int value, bool save) override { Real()->SetMicVolume(value, save); }
    int GetSpeakerVolume() override { return Real()->GetSpeakerVolume(); }
    void SetSpeakerVolume(int value) override { Real()->SetSpeakerVolume(value); }
    void RefreshAcl() override { Real()->RefreshAcl(); }
    void StartCoursewareDemo(int kind, ResultCallback done) override {
        Real()->StartCoursewareDemo(kind, std::move(done));
    }
    void OpenCoursewareMgr() override { Real()->OpenCoursewareMgr(); }
    void QuerySecretWebFileList(FileListCallback done) override { Real()->QuerySecretWebFileList(std::move(done)); }
    int GetShareState() override { return Real()->GetShareState(); }
    bool CheckGroupDiscussBlocking() override { return Real()->CheckGroupDiscussBlocking(); }
    void StartUploadCourseware(const std::wstring& path) override { Real()->StartUploadCourseware(path); }
    void DeleteCoursewareFromList(const std::string& docId) override { Real()->DeleteCoursewareFromList(docId); }
    void DocNextPage(ResultCallback done) override { Real()->DocNextPage(std::move(done)); }
    void DocPrevPage(ResultCallback done) override { Real()->DocPrevPage(std::move(done)); }
    void ShareDoc(const std::string& docId) override { Real()->ShareDoc(docId); }
    void ShareDocOff(ResultCallback done) override { Real()->ShareDocOff(std::move(done)); }
    void ShareWhiteBoard(ResultCallback done) override { Real()->ShareWhiteBoard(std::move(done)); }
    void ShareWhiteBoardOff(ResultCallback done) override { Real()->ShareWhiteBoardOff(std::move(done)); }
    void ShareDocBoardOff(ResultCallback done) override { Real()->ShareDocBoardOff(std::move(done)); }
    void ConfirmStopShare(int kind, ResultCallback done) override { Real()->ConfirmStopShare(kind, std::move(done)); }
    void SetMediaSharing(bool sharing) override { Real()->SetMediaSharing(sharing); }
    bool IsMediaSharing() override { return Real()->IsMediaSharing(); }
    void SetPushMedia(bool push) override { Real()->SetPushMedia(push); }
    bool IsPushMedia() override { return Real()->IsPushMedia(); }
    IRoomLeave& Leave() override { return Real()->Leave(); }
    IRoomDevices& Devices() override { return Real()->Devices(); }
    IRoomMicLink& MicLink() override { return Real()->MicLink(); }

    // Features
    IRoomCommerce& Commerce() override { return Real()->Commerce(); }
    IRoomOnAir& OnAir() override { return Real()->OnAir(); }
    IRoomPicture& Picture() override { return Real()->Picture(); }
    IRoomEntry& Entry() override { return Real()->Entry(); }

    // Features.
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
