// A stream of the room as the live back end describes it (one JSON object in stream and room replies and in the
// push-start live system message): its JSON reader, the merge of a newer description, the conversion into the
// client's RoomStreamInfo and the stream's CDN addresses.
//
// Threads: a record is shared (std::shared_ptr) between the SDK's calls, request threads and IM threads. While one
// thread alone holds a record (parsing, building) its fields may be set directly. Once shared (in the stream table)
// the members that change over a stream's life (deleted mark, stream state, di, meeting and LM values, pull road,
// player, render handle) are read and written only through the accessors below, which take the record's lock; the
// other members are fixed by the back end's description and only read. Copying copies every member under the
// source's lock and shares the player, the renderers and the render handle's lock.
#pragma once

#include <jansson.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "libVkLiveSdk/PlayerSdk.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "libVkLiveSdk/tRenderHandle.h"

namespace NS_VelkanliveSdk {

// Stream states of the back end that the client acts on.
enum class ELiveStreamState : int {
    LSS_BREAK = 3,  // the stream broke off; it survives deletes and stays visible
};

struct PushStreamInfo {
    std::string mid;       // master id of the room the stream belongs to ("mid")
    std::string uid;       // user id of the pusher ("uid")
    std::string dn;        // CDN domain ("dn")
    std::string can;       // CDN application ("can")
    std::string sn;        // stream name, the stream table's key ("sn")
    std::string msid;      // media stream id ("msid")
    int sid = 0;           // stream id ("sid")
    int st = 0;            // stream type code: 1001, 2001, 3001, 4001, 5001, 6001, 7001, 9001, 9011 ("st")
    int t = 0;             // URL types offered: bit 1 RTMP, bit 2 HLS, bit 4 HTTP-FLV ("t")
    int ss = 0;            // stream state; 3 is a broken stream ("ss")
    int vw = 0;            // video width ("vw")
    int vh = 0;            // video height ("vh")
    int ms = 0;            // pusher number, logged as the pusher id ("ms")
    int e720 = 0;          // 1 when a 720p rendition exists ("e720")
    int e480 = 0;          // 1 when a 480p rendition exists ("e480")
    int e240 = 0;          // 1 when a 240p rendition exists ("e240")
    int ea = 0;            // 1 when the stream has audio ("ea")
    int di_v2 = 0;         // direction of the stream ("di_v2")
    int mtn = 0;           // meeting flag ("mtn")
    int mp = 0;            // LM (multi-push) flag ("mp")
    int mainSub = 0;       // main or auxiliary stream ("ms" as well)
    bool deleted = false;  // set by the stream table's delete; lookups skip marked records
    int pullRoad = 0;      // 0 not pulled, 1 from the CDN, 2 through the core library
    int dm = 0;            // passed through ("dm")
    std::shared_ptr<playersdk::PlayerSDK> player;      // the CDN player of this stream, if one plays it
    tRenderHandle renderHandle;                        // window and render callback of the stream
    PlayVideoStatusCallback statusCallback = nullptr;  // the client's play-status callback
    void* statusUserData = nullptr;

    PushStreamInfo() = default;
    // A player that only this record holds is detached and stopped first: its functions get the record as context.
    ~PushStreamInfo();
    PushStreamInfo(const PushStreamInfo& other);
    PushStreamInfo& operator=(const PushStreamInfo& other);

    // Fills the record from a stream object: the deleted mark is cleared, every key read in turn; a text key that is
    // missing or not a string gives "", an integer key that is missing or not an integer gives 0. Logs the record on
    // one VVVV line. Answers false only for a null object (which leaves the record unchanged).
    bool parse(const json_t* obj);

    // Takes over the newer di, meeting and LM values where they differ; logs one DEBUG line.
    void update(const PushStreamInfo& newer);

    // Converts for the client into a freshly constructed record; texts longer than 511 bytes are cut.
    void fillStreamInfo(RoomStreamInfo& info) const;

    // The stream's CDN addresses of one URL type (1 RTMP, 2 HLS, 4 HTTP-FLV): entry 0 the base address without
    // suffix, 1/2/4 the 720p/480p/240p renditions with the type's suffix. RTMP addresses name the host
    // "rtmp.<dn>", or the RTMP play-host setting where it is set (LiveSettings::RtmpPlayHost). Answers the number of
    // entries written; 0 (map untouched) for another type or when the record does not offer the type.
    int makeCdnUrl(int urlType, std::map<int, std::string>& urls) const;

    // The push-type bits of a stream type code (see RoomStreamInfo::streamtype); `audio` matters for 2001 and 5001.
    static int pushTypeOf(int streamType, bool audio);
    // "<CDN>", "<AVC>" or "<@@@>" for a pull road.
    static const char* pullRoadName(int road);

    // --- Locked access to the members that change while the record is shared.
    bool isDeleted() const;
    void setDeleted(bool value);
    int streamState() const;
    void setStreamState(int value);
    int getPullRoad() const;
    void setPullRoad(int road);
    std::shared_ptr<playersdk::PlayerSDK> getPlayer() const;
    void setPlayer(std::shared_ptr<playersdk::PlayerSDK> value);
    // The player's frame rate and bit rate, read under the lock without sharing the player (its frame function calls
    // this: a share held there could make the player's own thread destroy it). False without a player.
    bool playerFigures(int& fps, int& bitrate) const;
    // What the player found of the stream, read now (GetRemoteVideoInfo, GetRemoteAudioInfo). A record handed out is
    // never written again, so a caller may read it while another thread asks anew: the same figures hand out the same
    // record, changed ones a new one. Each stays valid while the stream's record lives, that is until its pull stops.
    // Null without a player (a stream pulled through the core library has none).
    const RemoteVideoInfo* readRemoteVideo();
    const RemoteAudioInfo* readRemoteAudio();
    tRenderHandle getRenderHandle() const;  // a copy sharing the renderers and the lock
    void setRenderHandle(const tRenderHandle& handle);
    void setStatusCallback(PlayVideoStatusCallback callback, void* userData);
    // The play-status callback and its user data, copied under the lock.
    PlayVideoStatusCallback getStatusCallback(void*& userData) const;
    // Whether the render handle draws into `window` (0 never matches).
    bool rendersTo(uintptr_t window) const;

    // Marks the record deleted unless it is broken; answers whether it is now marked. Used by the stream table.
    bool markDeletedUnlessBroken();

private:
    mutable std::mutex lock_;
    // The records readRemoteVideo and readRemoteAudio handed out, newest last (a deque keeps them in place as it
    // grows); not copied with the record.
    std::deque<RemoteVideoInfo> remoteVideo_;
    std::deque<RemoteAudioInfo> remoteAudio_;
};

}  // namespace NS_VelkanliveSdk
