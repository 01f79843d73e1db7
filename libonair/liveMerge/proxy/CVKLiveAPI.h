// The merge proxy: the room engine's one door into the media-vendor layer. It owns the vendor adapter, remembers
// whether a vendor is selected (the merge type), hands each media operation to the selected adapter and answers by
// itself when none is selected, when a guard argument is null or when the operation is not offered.
//
// Answers without a selected adapter: an ERROR line, then the operation's answer: the matching IMergeCallback entry
// raised with (id, -1), a completion called with -1, or a value returned. These answers, and the completions of
// logout, happen on the calling thread before the operation returns; forwarded results arrive from the adapter on
// the vendor's threads. init and uninit report exactly once through onInit and onUnInit.
//
// Threads: any thread (the room engine's threads and the vendor's callback threads). The selection is atomic; the
// merge callback, the stored preview pair and the log path sit under one small lock. The proxy relies on its callers
// to order selectMerge against the operations it should affect. No lock is held while the adapter or the merge
// callback is called.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "liveMerge/proxy/IMergeCallback.h"
#include "liveMerge/proxy/MergeTypes.h"
#include "liveMerge/proxy/iVKLiveAPI.h"
#include "liveMerge/proxy/iVKLiveAPIBusiness.h"
#include "liveMerge/proxy/iVKLiveAPIPre.h"

namespace VKLIVE_COMMON {
class WhenAllTask;
}

namespace VKLiveMergeProxy {

using VKLiveMerge::IMergeCallback;
using VKLiveMerge::iVKLiveAPI;
using VKLiveMerge::MergeCompletion;
using VKLiveMerge::MergeDeviceItem;
using VKLiveMerge::MergeEncParam;
using VKLiveMerge::MergeFrameCallback;
using VKLiveMerge::MergeInitRecord;
using VKLiveMerge::MergeRoomRecord;
using VKLiveMerge::MergeStreamRecord;

class CVKLiveAPI : public VKLiveMerge::iVKLiveAPIPre, public VKLiveMerge::iVKLiveAPIBusiness {
public:
    // Takes its adapter from MakeMergeAdapter (liveMerge/proxy/MergeAdapterFactory.h); nothing is selected.
    CVKLiveAPI();
    ~CVKLiveAPI() override;
    CVKLiveAPI(const CVKLiveAPI&) = delete;
    CVKLiveAPI& operator=(const CVKLiveAPI&) = delete;

    // ---- selection ----
    // 0 selects no vendor, 2 the adapter; any other value is refused and keeps the selection.
    void selectMerge(int type);
    bool isMergeSelected() const;

    // ---- handed to the adapter whether or not it is selected ----
    // Starts the adapter once per record of type 2; onInit reports the joined result once.
    void init(const std::vector<MergeInitRecord>& records);
    // Stops the adapter; onUnInit reports once.
    void uninit();
    void SetLogPath(const char* path);
    std::string getLogPath();
    void SetLogLevel(int level);
    // Stores the callback and hands it to the adapter: 0; without an adapter -1, the callback kept for the proxy's own
    // reports.
    int setCallback(IMergeCallback* callback);
    // Stored only: the adapter gets the pair after each openCamera.
    void SetPreVideoCallback(MergeFrameCallback callback, void* user);
    void SetLocalVideoCallback(MergeFrameCallback callback, void* user);
    void SetLocalAudioCallback(MergeFrameCallback callback, void* user);
    void SetRemoteVideoCallback(MergeFrameCallback callback, void* user);
    void SetRemoteAudioCallback(MergeFrameCallback callback, void* user);

    // ---- forwarded to the selected adapter ----
    void login(MergeCompletion completion);
    // Never reaches an adapter: (0, "") at once.
    void logout(MergeCompletion completion);
    void openCamera(const char* deviceId, void* view);
    void closeCamera(const char* deviceId);
    void openMic(const char* deviceId);
    void closeMic(const char* deviceId);
    void openSpeaker(const char* deviceId);
    void closeSpeaker(const char* deviceId);
    void openScreen(const char* deviceId, const win::RECT* region, void* view);
    void closeScreen(const char* deviceId);
    void openWindow(const char* deviceId, win::HWND window, int windowMethod, void* view);
    void closeWindow(const char* deviceId);
    bool muteMic(const char* deviceId, bool mute);
    void openMediaFile(const char* fileName, void* view);
    void closeMediaFile(const char* fileName);
    void pauseMediaFile(const char* fileName);
    void resumeMediaFile(const char* fileName);
    int64_t getMediaDuration(const char* fileName);
    int64_t getMediaPos(const char* fileName);
    int setMediaPos(const char* fileName, int64_t seconds);
    void openBGMusic(const char* fileName);
    void closeBGMusic(const char* fileName);
    void pauseBGMusic(const char* fileName);
    void resumeBGMusic(const char* fileName);
    bool openSystemAccompany(const char* path);
    bool closeSystemAccompany();
    bool setSystemAccompanyVolume(int volume);
    // The count the adapter wrote (count must point to an int); -1 without an adapter.
    int getDeviceCount(int kind, int* count);
    int getDeviceList(int kind, std::vector<MergeDeviceItem>* list);
    int getDeviceVolume(const char* deviceId, int kind);
    int setDeviceVolume(const char* deviceId, int kind, int volume);
    int setCameraEncParam(MergeEncParam* param);
    int setStreamEncParam(const char* streamId, MergeEncParam* param);
    void startPublish(std::vector<std::string> deviceIds, const char* streamId);
    void stopPublish(const char* streamId);
    int pausePublish(const char* streamId, int type);
    int resumePublish(const char* streamId, int type);
    void startPublishCDN(const MergeStreamRecord* target);
    void stopPublishCDN(const char* streamId);
    // The selected adapter's answer; -1 without one.
    int startPlay(const char* streamId, const char* streamInfo);
    void stopPlay(const char* streamInfo);
    int sendSEIMsg(const void* data, int size, int repeatCount);
    void reservedSet(int value);

    // ---- answered by the proxy itself (a WARN line; nothing passed on) ----
    int pausePlay(const char* streamId, int type);
    int resumePlay(const char* streamId, int type);
    int switchResolution();
    int sendCustomData(const char* data);
    int64_t GetBGMusicDuration(const char* fileName);
    int64_t GetBGMusicPos(const char* fileName);
    int SetBGMusicPos(const char* fileName, int64_t position);
    int SetBGMusicVolume(const char* fileName, int volume);

    // iVKLiveAPIPre: answered by the proxy itself.
    void setBeautyStyle(int32_t a, int32_t b, int32_t c, int32_t d) override;
    void setGreenScreenFile(int32_t a, int32_t b) override;
    // iVKLiveAPIBusiness: the room is the selected adapter's EnterRoom and LeaveRoom; the rest answered here.
    void enterRoom(MergeRoomRecord room, MergeCompletion completion) override;
    void leaveRoom() override;
    void ChangeRole(int role) override;
    void startRecord() override;
    void stopRecord() override;

private:
    // What the proxy shares with the completions of its joins, which may run after it is gone.
    struct Shared {
        mutable std::mutex mutex;
        IMergeCallback* callback = nullptr;  // not owned
        MergeFrameCallback preFn = nullptr;
        void* preUser = nullptr;
        std::string logPath;
    };
    // A join the proxy made; freed once its completion ran (or with the proxy).
    struct Join {
        std::unique_ptr<VKLIVE_COMMON::WhenAllTask> task;
        std::shared_ptr<std::atomic<bool>> done;
    };

    // The merge callback, read under the lock; raising calls it without the lock.
    static IMergeCallback* CallbackOf(const Shared& shared);
    IMergeCallback* Callback() const { return CallbackOf(*shared_); }
    iVKLiveAPI* Current() const { return m_pCurrApi.load(); }
    // The selected adapter when the guard holds; otherwise the default ERROR line and null.
    iVKLiveAPI* Selected(bool guard = true) const;
    // Raises a (device id or file name, -1) entry on the merge callback, when one is set.
    void Raise(void (IMergeCallback::*entry)(const char*, int), const char* id) const;
    // A join whose completion raises `raise` with the joined code; owned by the proxy.
    VKLIVE_COMMON::WhenAllTask* MakeJoin(int count, void (IMergeCallback::*raise)(int));
    // Frees the joins whose completion has run.
    void ReapJoins();

    std::atomic<iVKLiveAPI*> m_pCurrApi{nullptr};  // the selected adapter; not owned
    std::unique_ptr<iVKLiveAPI> adapter_;          // the vendor adapter; null when none exists
    std::shared_ptr<Shared> shared_;
    std::atomic<unsigned> nCount_{0};  // records of the last init
    std::mutex joinsMutex_;
    std::vector<Join> joins_;
};

}  // namespace VKLiveMergeProxy
