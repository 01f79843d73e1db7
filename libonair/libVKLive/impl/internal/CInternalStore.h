// The room engine's process-wide store of what it knows about the room: the local devices by kind, the room's
// streams, and the links between a published stream and the devices that feed it. It follows each device through
// open and close, each stream through the stream-list updates and publishing, hands out bounded copies for lists and
// statistics, and fires each publish completion at most once.
//
// Records are shared: a caller that looks a record up may keep it after the store dropped it. A stream is "in the
// store" when the stream list holds one with the same id text; a stream's link is the link whose stream has that id
// text.
//
// Threads: any thread. Three list locks (devices, streams, links) guard the three lists; every public operation
// takes the lock of the list it reads itself and holds at most one list lock at a time, except that a link's own lock
// is taken inside the link lock. No lock is held while a completion runs, so a completion may call the store.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libVKLive/PullStreamInfo.h"
#include "libVKLive/PushStreamInfo.h"
#include "libVKLive/Streams.h"
#include "libVKLive/VKLiveTypes.h"
#include "libVKLive/impl/internal/CDevice.h"
#include "libVKLive/impl/internal/CStream.h"
#include "libVKLive/impl/internal/StreamDevice.h"
#include "liveMerge/proxy/MergeTypes.h"

namespace VKLIVE_INTER {

class CInternalStore {
public:
    using DevicePtr = std::shared_ptr<CDevice>;
    using StreamPtr = std::shared_ptr<CStream>;
    using LinkPtr = std::shared_ptr<StreamDevice>;
    using StreamMatch = std::function<bool(const CStream&)>;
    using Completion = CStream::Completion;

    static CInternalStore* getInstance();

    CInternalStore();
    CInternalStore(const CInternalStore&) = delete;
    CInternalStore& operator=(const CInternalStore&) = delete;

    // --- Devices.
    // Adds a device built from the item unless the kind lists one with its id.
    void addDevice(int kind, const VKLiveMerge::MergeDeviceItem& item);
    // Replaces the kind's list in the items' order; a device whose id stays keeps its object (state, mark, signal).
    void setDeviceList(int kind, const std::vector<VKLiveMerge::MergeDeviceItem>& items);
    DevicePtr findDevice(int index, const std::string& id) const;
    // The first device with the id, microphones first, media files last.
    DevicePtr findDeviceById(const std::string& id) const;
    DevicePtr findWindowDevice(intptr_t handle) const;
    // 0 found, -1 not found; texts are cut and terminated (DeviceInfo at 1023 bytes, DeviceEntry at 511).
    int getDeviceInfo(const std::string& id, NS_VelkanliveSdk::DeviceInfo* info) const;
    int getDeviceInfo(const std::string& id, VKLIVE::DeviceEntry* entry) const;
    // The kind's devices in list order, at most capacity; answers the number written.
    int getDeviceList(int kind, NS_VelkanliveSdk::DeviceInfo* entries, int capacity) const;
    int getDeviceList(int kind, VKLIVE::DeviceEntry* entries, int capacity) const;
    // Marks an open request (request set), a failed result (code not 0) or a good result on the device; the first
    // open of a media file creates its device. 0 when the device was found, -1 otherwise.
    int openDevice(int kind, const std::string& id, int request, int code);
    // Marks a close request or its result; 0 when the device was found, -1 otherwise.
    int closeDevice(int kind, const std::string& id, int request, int code);

    // --- Streams.
    // Appends the pulled (pushed) streams; answers the list's length afterwards.
    int getPulledStreams(Streams& list) const;
    int getPushedStreams(Streams& list) const;
    // The first stream that matches; taken out of the list when erase is set.
    StreamPtr findStream(const StreamMatch& match, bool erase = false);
    // A pushed stream by publish name, else by id text (push); a pulled stream by id text (not push).
    StreamPtr findStream(const std::string& id, bool push);
    StreamPtr findStreamByName(const std::string& streamName);
    // The first link whose stream matches; taken out of the list when erase is set.
    LinkPtr findStreamDevice(const StreamMatch& match, bool erase = false);

    // Fresh, unattached copies of every link: a new stream that carries only the publish name, and new devices with
    // the identity and open parameters of the linked ones.
    void copyStreamDevices(std::vector<LinkPtr>& list);
    // The figures of every link with a stream, named by the publish name of a pushed stream, else the id text;
    // answers the list's length afterwards.
    int getStreamStatList(std::vector<VKLIVE::StreamStat>& list);
    // The figures of the link whose stream has the name as id text or publish name, with the name; false when none.
    bool getStreamStat(const std::string& name, VKLIVE::StreamStat& stat);

    // --- Publishing.
    void startPublishing(const StreamPtr& stream, const DevicePtr& audio, const DevicePtr& video);
    // The vendor's answer: ok 1 confirms the devices; ok 0 releases the link and the stream as a stop does.
    void startPublish(const StreamPtr& stream, const DevicePtr& audio, const DevicePtr& video, int ok);
    void stopPublishing(const StreamPtr& stream);
    void stopPublish(const StreamPtr& stream, int ok);
    void setStartPublishCb(const StreamPtr& stream, Completion completion);
    void setStopPublishCb(const StreamPtr& stream, Completion completion);
    // Records the vendor's text on the stream and calls its start completion once, outside the lock.
    void handleStartPublichCb(const std::string& streamId, const std::string& text, int code, const std::string& word);
    void handleStopPublichCb(const std::string& streamId, int code, const std::string& word);

    // --- Stream list updates.
    // Adds the streams the store does not hold (add), or marks the held ones removed.
    void updateStream(const Streams* push, const Streams* pull, bool add);
    bool updateStream(const std::shared_ptr<PullStreamInfo>& info, bool add);
    bool updateStream(const PullStreamInfo& info, bool add);
    bool updateStream(const std::shared_ptr<PushStreamInfo>& info, bool add);
    // Stores each record's quality in the link of the stream that has its text as id text, else as publish name.
    void setStreamQuality(const VKLiveMerge::MergeStreamQuality* records, int count);
    // Stores each entry's figures (all but the quality) in the link of the stream that has its name as id text, else
    // as publish name; entries without a link are skipped.
    void setStreamStats(const VKLiveMerge::MergeStreamStatEntry* entries, int count);

    // The stream-update entry of a pulled stream's record; the texts are cut and terminated at 255 bytes.
    static void fillStreamEntry(const PullStreamInfo& info, VKLIVE::StreamUpdateEntry& entry);

private:
    DevicePtr findDeviceLocked(int index, const std::string& id) const;
    template <typename Entry>
    int deviceInfo(const std::string& id, Entry* entry) const;
    template <typename Entry>
    int deviceList(int kind, Entry* entries, int capacity) const;
    static void ForgetCompletions(const StreamPtr& stream);
    StreamPtr findStreamLocked(const StreamMatch& match, bool erase);
    LinkPtr findStreamDeviceLocked(const StreamMatch& match, bool erase);
    // The link of `stream` (same id text), logging each comparison with `step`'s line; taken out when erase is set.
    LinkPtr findLinkLogged(const CStream& stream, bool startPublishing, bool erase);
    // The link whose stream has `text` as id text, else as publish name.
    LinkPtr findLinkByText(const std::string& text);
    bool holdsStream(const CStream& stream);
    // Adds a stream built from `info` unless one with the number `sid` is held (add); answers the held stream,
    // taken out of the list when takeOut is set and not adding.
    template <typename Info>
    StreamPtr addOrFind(const std::shared_ptr<Info>& info, int32_t sid, bool add, bool takeOut);
    // Stores the start (stop) completion in the held stream with the stream's id text; false when none is held.
    bool storeCompletion(const StreamPtr& stream, Completion completion, bool start);
    // Takes the start (stop) completion of the held stream with the id text, first recording `text` as its publish
    // result when given; found tells whether a pushed stream has that id text.
    Completion takeCompletion(const std::string& streamId, const std::string* text, bool start, bool& found);
    void dropStream(const CStream& stream);

    mutable std::mutex deviceMutex_;
    std::map<int, std::vector<DevicePtr>> devices_;
    mutable std::mutex streamMutex_;
    Streams streams_;
    mutable std::mutex linkMutex_;
    std::vector<LinkPtr> links_;
};

}  // namespace VKLIVE_INTER
