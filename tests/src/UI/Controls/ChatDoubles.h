// Picture look-ups of the chat controls' tests: the IM service and the gift service answer with the program's own
// emoticon and gift pictures under resources/ and do nothing else; registered for the test's module scope.
#pragma once

#include <filesystem>
#include <string>

#include "Module/ModuleManager.h"
#include "Service/Gift/IGift.h"
#include "Service/Im/IImService.h"
#include "base/StrUtil.h"
#include "support/SourcePaths.h"

namespace chattest {

// Stands in for the message and gift services so that chat controls can find real pictures without
// either service running. RegisterPictures stores the two objects in static pointers and gives the
// module manager functions that read them; a control asking for a service then reaches these
// objects, which turn a code into a path under resources/. The caller owns both objects and must
// keep them alive as long as anything may look them up.
inline std::string ResourceFile(const std::string& rel) {
    return (std::filesystem::path(vktest::SourceRoot()) / "resources" / rel).string();
}

class ImPictures : public Im::IImService {
public:
    // Returns a reference to a static pointer, so registering can assign through it and the
    // look-up functions, which capture nothing, can read it later. It does not own the object.
    static ImPictures*& Current() {
        static ImPictures* current = nullptr;
        return current;
    }
    // Pads to four digits, the form used in the picture names: 3 becomes "0003". A longer number
    // is not cut.
    std::string FormatEmoticonId(int id) override { return base::StrFormat("%04d", id); }
    // Only builds the path; whether the file exists shows when the caller loads it.
    std::string GetEmoticonPath2x(std::string code) override { return ResourceFile("emoticon/" + code + "@2x.png"); }
    std::string GetGiftImagePath(std::string code) override { return ResourceFile("gift/" + code + ".png"); }

    // The callback is dropped without being called, here and in the other sending methods, so a
    // test must not wait for an answer.
    void SendMsg(Im::Conversation*, Im::ImMsg*, SendCallback) override {}
    // Gives back an empty string and not the text it was passed.
    std::string FilterSensitiveWords(Im::MsgContent*) override { return {}; }
    void ParseMsgText(Im::MsgContent*, std::string) override {}
    void PostMsgs(std::vector<Im::ImMsg*>&) override {}
    void PostMsg(Im::ImMsg*) override {}
    void SaveMsg(Im::ImMsg*) override {}
    std::vector<Im::ImMsg*> QueryMsg(Im::Conversation*) override { return {}; }
    void SendLiveRoomEnterMsg(std::string, bool) override {}
    void SendLiveRoomLeaveMsgForMoment(std::string, bool) override {}
    void AddObserver(void*) override {}
    void AddCustomElemHandler(Im::TxCustomElemHandler*) override {}
    void RemoveCustomElemHandler(Im::TxCustomElemHandler*) override {}
    void SendCustomMsg(Im::MsgSendInfo&, Json::Value&, std::string, std::string, SendCallback) override {}
    void SendTxCustomMsg(Im::MsgSendInfo&, Json::Value&, SendCallback) override {}
    void SendRoomCustomMsg(std::string, Json::Value&, SendCallback) override {}
    void SendReq(Im::MsgSendInfo&, std::string, const Json::Value&, ReqCallback, int) override {}
    void SendReqToPeer(std::string, std::string, const Json::Value&, ReqCallback, int) override {}
    void SendNotify(Im::MsgSendInfo&, std::string, const Json::Value&) override {}
    void SendRoomNotify(std::string, std::string, const Json::Value&) override {}
    // Reports that the handler was not registered, so no command will reach it.
    bool RegCmdHandler(std::string, CmdHandler) override { return false; }
    void UnRegCmdHandler(std::string) override {}
    void CompleteNow(std::string, CompleteCallback) override {}
    void LoadSensitiveWords(WordsCallback) override {}
    void HandleCustomMsgIncoming(Json::Value&, const Im::TxCustomMsg&, bool) override {}
};

class GiftPictures : public IGift {
public:
    static GiftPictures*& Current() {
        static GiftPictures* current = nullptr;
        return current;
    }
    // The same folder and naming as GetGiftImagePath, so both services lead to one picture for one
    // gift.
    std::string GetGiftPicPath(const std::string& id) override { return ResourceFile("gift/" + id + ".png"); }
    void QueryGiftList(GiftListCallback) override {}
    void QueryEffectList(const std::string&, EffectListCallback) override {}
    void UseEffect(const std::string&, const std::string&, int, ResultCallback) override {}
    void AskQuestion(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::string&, const std::string&, ResultCallback) override {}
    void SaveGiftGiving(const std::string&, const std::string&, const std::string&, int, const std::string&,
                        ResultCallback) override {}
    void SendEffectMsg(const std::string&, const EffectUnit*) override {}
};

// Registers both for the current module scope.
inline void RegisterPictures(ImPictures* im, GiftPictures* gift) {
    ImPictures::Current() = im;
    GiftPictures::Current() = gift;
    // The object is cast to its interface before it becomes a void pointer. A void pointer may
    // only be cast back to the type it came from, and the service is registered under the
    // interface's type. The functions read Current when they are called, so a pointer changed
    // later takes effect without registering again.
    ModuleManager::Register(
        typeid(Im::IImService), [] { return static_cast<void*>(static_cast<Im::IImService*>(ImPictures::Current())); },
        [] { return static_cast<IModule*>(nullptr); }, [] { return ImPictures::Current() != nullptr; });
    ModuleManager::Register(
        typeid(IGift), [] { return static_cast<void*>(static_cast<IGift*>(GiftPictures::Current())); },
        [] { return static_cast<IModule*>(nullptr); }, [] { return GiftPictures::Current() != nullptr; });
}

}  // namespace chattest
