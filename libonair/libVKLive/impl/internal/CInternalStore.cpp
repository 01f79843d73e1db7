// The room engine's store: device lists and the device dispatchers, stream lookups, links and their figures,
// publishing with its one-shot completions, and the stream-list updates.
#include "libVKLive/impl/internal/CInternalStore.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "util/OnairLog.h"

// The store's log texts. They are literals, since the log macros join them with their prefix at compile time.
#define TXT_OPEN_DEVICE_KIND "open device t:%d dId:%s op:%d code:%d"
#define TXT_START_PUBLISHING_NULL "startPublishing push stream or (audio&vedio) device all is null"
#define TXT_START_PUBLISHING_NONE "startPublishing isn't stream info or (audio&vedio) device all is null"
#define TXT_START_PUBLISHING_CMP "startPublishing '%s':'%s'"
#define TXT_START_PUBLISH_NULL "startPublish push stream or (audio&vedio) device all is null"
#define TXT_START_PUBLISH_NONE "startPublish isn't stream info or (audio&vedio) device all is null"
#define TXT_START_PUBLISH_CMP "startPublish '%s':'%s'"
#define TXT_START_PUBLISH_NO_LINK "startPublish stream&device none stream info."
#define TXT_START_PUBLISH_FAILED "startPublish failed del push stream info:%s"
#define TXT_STOP_PUBLISHING_NULL "stopPublishing push stream or (audio&vedio) device all is null"
#define TXT_STOP_PUBLISHING_NONE "stopPublishing isn't stream info or (audio&vedio) device all is null"
#define TXT_STOP_PUBLISHING_NO_LINK "stopPublishing stream&device none stream info."
#define TXT_STOP_PUBLISH_NULL "stopPublish push stream or (audio&vedio) device all is null"
#define TXT_STOP_PUBLISH_DEL "stopPublish del push stream info:%s"
#define TXT_SET_START_CB "setStartPublishCb  sId:%s not exist"
#define TXT_SET_STOP_CB "setStopPublishCb  sId:%s not exist"
#define TXT_HANDLE_START "handleStartPublichCb sId:%s not exist ec:%d"
#define TXT_HANDLE_STOP "handleStopPublichCb sId:%s not exist ec:%d"
#define TXT_PUSHBACK_TEXT "updateStream  pushback:'%s'"
#define TXT_PUSHBACK_ID "updateStream  pushback:%d"
#define TXT_PULL_NONE "updateStream pull stream info is none. add:%d"
#define TXT_PUSH_NONE "updateStream push stream info is none. add:%d"
#define TXT_PUSH_DEL "updateStream del push stream info:%s"

namespace VKLIVE_INTER {

namespace {

constexpr char kNull[] = "NULL";

// Copies `text` into a fixed field of `size` bytes: cut at size - 1 bytes and terminated.
void CopyText(char* field, size_t size, const std::string& text) {
    // One byte is kept for the terminator, so size must be at least 1: with 0, size - 1 wraps to
    // the largest size_t and the cut no longer limits the copy. A 600-byte text for a 512-byte
    // field copies 511 bytes and puts the zero at index 511.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Takes the size from the array type, so the limit cannot drift from the field's declaration. A
// plain pointer does not match this form and needs the one with an explicit size.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    CopyText(field, N, text);
}

// The two Fill overloads are what let deviceInfo and deviceList serve both record types from one
// template; a further record type needs its own overload here.
void Fill(const CDevice& device, NS_VelkanliveSdk::DeviceInfo& info) {
    CopyText(info.id, device.id());
    CopyText(info.name, device.name());
    info.type = device.kind();
    info.numId = device.handle();
}

// This record gets no handle, unlike the DeviceInfo form above.
void Fill(const CDevice& device, VKLIVE::DeviceEntry& entry) {
    CopyText(entry.id, device.id());
    CopyText(entry.name, device.name());
    entry.kind = device.kind();
}

// The first element of `list` that `match` accepts, taken out when erase is set.
template <typename T, typename Match>
std::shared_ptr<T> FirstOf(std::vector<std::shared_ptr<T>>& list, const Match& match, bool erase) {
    const auto it = std::find_if(list.begin(), list.end(), match);
    if (it == list.end()) {
        return nullptr;
    }
    // The pointer is copied before the erase, which destroys the list's element and invalidates
    // the iterator. The copy keeps the record alive for the caller even when the list held the
    // last other reference.
    std::shared_ptr<T> found = *it;
    if (erase) list.erase(it);
    return found;
}

// Matches of the stream lookups.
CInternalStore::StreamMatch IdTextIs(const std::string& text) {
    // The text is captured by value, so the match stays valid after the caller's string is gone.
    return [text](const CStream& stream) { return stream.idText() == text; };
}

CInternalStore::StreamMatch PublishNameIs(const std::string& text) {
    return [text](const CStream& stream) { return stream.getPublishName() == text; };
}

}  // namespace

// The function-local static is built on the first call, and the language makes that safe when
// several threads arrive at once.
CInternalStore* CInternalStore::getInstance() {
    static CInternalStore store;
    return &store;
}

CInternalStore::CInternalStore() = default;

// ---------------------------------------------------------------------------------------------------------------
// Devices

void CInternalStore::addDevice(int kind, const VKLiveMerge::MergeDeviceItem& item) {
    const int index = CDevice::KindIndex(kind);
    if (index < 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(deviceMutex_);
    // The first device with an id wins: a second add with the same id leaves the listed object as
    // it is, state included, and takes nothing from the new item.
    if (findDeviceLocked(index, item.deviceId)) {
        return;
    }
    devices_[index].push_back(std::make_shared<CDevice>(item));
}

void CInternalStore::setDeviceList(int kind, const std::vector<VKLiveMerge::MergeDeviceItem>& items) {
    const int index = CDevice::KindIndex(kind);
    if (index < 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(deviceMutex_);
    std::vector<DevicePtr> list;
    list.reserve(items.size());
    for (const auto& item : items) {
        // Looks in the old list, which therefore has to stay in place until the new one is
        // complete. With A and B listed and items B, C, the result is the same B object followed
        // by a new C; A leaves the store but lives on while a caller holds it.
        DevicePtr kept = findDeviceLocked(index, item.deviceId);
        list.push_back(kept ? std::move(kept) : std::make_shared<CDevice>(item));
    }
    devices_[index] = std::move(list);
}

CInternalStore::DevicePtr CInternalStore::findDeviceLocked(int index, const std::string& id) const {
    // Uses find rather than operator[], which would insert an empty list for an unknown kind and
    // cannot be called on a const map. The caller holds deviceMutex_.
    const auto it = devices_.find(index);
    if (it == devices_.end()) {
        return nullptr;
    }
    for (const auto& device : it->second) {
        if (device->id() == id) return device;
    }
    return nullptr;
}

CInternalStore::DevicePtr CInternalStore::findDevice(int index, const std::string& id) const {
    // The mutex is not recursive, so code that already holds deviceMutex_ has to call
    // findDeviceLocked instead of this form.
    std::lock_guard<std::mutex> lock(deviceMutex_);
    return findDeviceLocked(index, id);
}

CInternalStore::DevicePtr CInternalStore::findDeviceById(const std::string& id) const {
    // The lock is taken afresh for each kind, so the search is not one snapshot of all lists. An
    // id listed both as speaker (index 1) and camera (index 2) answers the speaker.
    for (int index = 0; index < CDevice::kKindCount; ++index) {
        if (DevicePtr device = findDevice(index, id)) return device;
    }
    return nullptr;
}

CInternalStore::DevicePtr CInternalStore::findWindowDevice(intptr_t handle) const {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    const auto it = devices_.find(CDevice::KindIndex(VKLIVE::kDeviceWindow));
    if (it == devices_.end()) {
        return nullptr;
    }
    for (const auto& device : it->second) {
        if (device->handle() == handle) return device;
    }
    return nullptr;
}

template <typename Entry>
int CInternalStore::deviceInfo(const std::string& id, Entry* entry) const {
    // The lookup releases the list lock before Fill runs. That works because the shared pointer
    // keeps the device alive and its identity does not change once it is shared. A null entry
    // answers -1 even when the device exists.
    const DevicePtr device = findDeviceById(id);
    if (!device || entry == nullptr) {
        return -1;
    }
    Fill(*device, *entry);
    return 0;
}

template <typename Entry>
int CInternalStore::deviceList(int kind, Entry* entries, int capacity) const {
    const int index = CDevice::KindIndex(kind);
    if (index < 0 || entries == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(deviceMutex_);
    const auto it = devices_.find(index);
    if (it == devices_.end()) {
        return 0;
    }
    int written = 0;
    for (const auto& device : it->second) {
        // Checked before each write, so a capacity of 0 or less writes nothing. Five devices with
        // capacity 3 fill entries 0 to 2 and answer 3, which does not tell the caller that two
        // were left out.
        if (written >= capacity) break;
        Fill(*device, entries[written++]);
    }
    return written;
}

int CInternalStore::getDeviceInfo(const std::string& id, NS_VelkanliveSdk::DeviceInfo* info) const {
    return deviceInfo(id, info);
}

int CInternalStore::getDeviceInfo(const std::string& id, VKLIVE::DeviceEntry* entry) const {
    return deviceInfo(id, entry);
}

int CInternalStore::getDeviceList(int kind, NS_VelkanliveSdk::DeviceInfo* entries, int capacity) const {
    return deviceList(kind, entries, capacity);
}

int CInternalStore::getDeviceList(int kind, VKLIVE::DeviceEntry* entries, int capacity) const {
    return deviceList(kind, entries, capacity);
}

int CInternalStore::openDevice(int kind, const std::string& id, int request, int code) {
    const int index = CDevice::KindIndex(kind);
    if (index < 0) {
        ONAIR_LOGE(TXT_OPEN_DEVICE_KIND, kind, id.c_str(), request, code);
        return -1;
    }
    DevicePtr device = findDevice(index, id);
    if (!device && kind == CDevice::kMediaFileKind) {
        // Another thread may have added the same path after findDevice released the lock, so the
        // lookup is repeated under the lock that also covers the insertion. Without the repeat,
        // two devices could stand for one file and split its state between them.
        std::lock_guard<std::mutex> lock(deviceMutex_);
        device = findDeviceLocked(index, id);
        if (!device) {
            device = std::make_shared<CDevice>(id);
            devices_[index].push_back(device);
        }
    }
    if (!device) {
        return -1;
    }
    // The request flag is tested first, so code is not read for a request. Request 1 leads to
    // opening(); request 0 with code 5 leads to close(); request 0 with code 0 leads to open().
    // The list lock is already released here, as the state is the device's own atomic.
    if (request != 0) {
        device->opening();
    } else if (code != 0) {
        device->close();
    } else {
        device->open();
    }
    return 0;
}

int CInternalStore::closeDevice(int kind, const std::string& id, int request, int /*code*/) {
    // Unlike openDevice, an unknown media file is not created here: a bad kind and an unknown id
    // both answer -1.
    const int index = CDevice::KindIndex(kind);
    const DevicePtr device = index < 0 ? nullptr : findDevice(index, id);
    if (!device) {
        return -1;
    }
    // The result code takes no part in the choice: whatever the answer carries, request 0 ends in
    // close().
    if (request != 0) {
        device->closing();
    } else {
        device->close();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Streams and links

int CInternalStore::getPulledStreams(Streams& list) const {
    // Only the pointers are copied under the lock, so the caller can walk its list without holding
    // up the store. Entries already in the list stay and count: 2 present plus 3 pulled streams
    // answer 5.
    std::lock_guard<std::mutex> lock(streamMutex_);
    for (const auto& stream : streams_) {
        if (stream->isPull()) list.push_back(stream);
    }
    return static_cast<int>(list.size());
}

int CInternalStore::getPushedStreams(Streams& list) const {
    std::lock_guard<std::mutex> lock(streamMutex_);
    for (const auto& stream : streams_) {
        if (stream->isPush()) list.push_back(stream);
    }
    return static_cast<int>(list.size());
}

// A stream taken out of the store is never answered through it again: its publish and stop completions go (outside the
// store's lock). They may hold the stream themselves, which would otherwise keep both alive for ever.
void CInternalStore::ForgetCompletions(const StreamPtr& stream) {
    if (!stream) return;
    // Both are taken and discarded uncalled. Discarding one can release the last reference to
    // whatever it captured, whose destructor might call the store; under the non-recursive stream
    // lock that would block for ever.
    stream->takeStartCompletion();
    stream->takeStopCompletion();
}

CInternalStore::StreamPtr CInternalStore::findStreamLocked(const StreamMatch& match, bool erase) {
    // Calling an empty std::function throws, so an empty match is answered as no match. A match
    // runs with streamMutex_ held and must not call store methods that take that lock.
    if (!match) {
        return nullptr;
    }
    return FirstOf(
        streams_, [&match](const StreamPtr& s) { return match(*s); }, erase);
}

CInternalStore::StreamPtr CInternalStore::findStream(const StreamMatch& match, bool erase) {
    StreamPtr stream;
    {
        // The inner block ends the lock before the completions are discarded below.
        std::lock_guard<std::mutex> lock(streamMutex_);
        stream = findStreamLocked(match, erase);
    }
    if (erase) ForgetCompletions(stream);
    return stream;
}

CInternalStore::StreamPtr CInternalStore::findStream(const std::string& id, bool push) {
    // One lock spans both passes, so they see the same list. The publish name is tried over the
    // whole list first: for id "7", a pushed stream published as "7" wins over an earlier one
    // whose id text is "7".
    std::lock_guard<std::mutex> lock(streamMutex_);
    if (!push) {
        return findStreamLocked([&id](const CStream& s) { return s.isPull() && s.idText() == id; }, false);
    }
    if (StreamPtr byName =
            findStreamLocked([&id](const CStream& s) { return s.isPush() && s.getPublishName() == id; }, false)) {
        return byName;
    }
    return findStreamLocked([&id](const CStream& s) { return s.isPush() && s.idText() == id; }, false);
}

CInternalStore::StreamPtr CInternalStore::findStreamByName(const std::string& streamName) {
    return findStream([&streamName](const CStream& s) { return s.streamName() == streamName; });
}

CInternalStore::LinkPtr CInternalStore::findStreamDeviceLocked(const StreamMatch& match, bool erase) {
    if (!match) {
        return nullptr;
    }
    return FirstOf(
        links_,
        [&match](const LinkPtr& link) {
            // A link without a stream is passed over, so the match can rely on getting a real
            // stream. It runs with linkMutex_ held.
            const StreamPtr stream = link->getStream();
            return stream && match(*stream);
        },
        erase);
}

CInternalStore::LinkPtr CInternalStore::findStreamDevice(const StreamMatch& match, bool erase) {
    std::lock_guard<std::mutex> lock(linkMutex_);
    return findStreamDeviceLocked(match, erase);
}

CInternalStore::LinkPtr CInternalStore::findLinkByText(const std::string& text) {
    // The caller holds linkMutex_. Two full passes are made, so an id text anywhere in the list
    // beats a publish name on an earlier link; a single pass testing both would let list order
    // decide.
    if (LinkPtr link = findStreamDeviceLocked(IdTextIs(text), false)) {
        return link;
    }
    return findStreamDeviceLocked(PublishNameIs(text), false);
}

void CInternalStore::copyStreamDevices(std::vector<LinkPtr>& list) {
    std::lock_guard<std::mutex> lock(linkMutex_);
    for (const auto& link : links_) {
        // The copy gets a push record of its own with number 0, so the new stream shares no record
        // with the linked one and does not carry its id. A link whose stream is gone is still
        // copied, without a publish name.
        auto info = std::make_shared<PushStreamInfo>();
        info->streamId = 0;
        auto stream = std::make_shared<CStream>(info);
        if (const StreamPtr source = link->getStream()) stream->setPublishName(source->getPublishName());
        StreamDevice::Devices devices;
        for (const auto& device : link->devices()) {
            // Building a new device and copying into it before anyone else can see it meets the
            // condition copyFrom sets. The copy starts closed and unused, whatever the linked
            // device is doing.
            auto copy = std::make_shared<CDevice>();
            copy->copyFrom(*device);
            devices.push_back(std::move(copy));
        }
        list.push_back(std::make_shared<StreamDevice>(std::move(stream), std::move(devices)));
    }
}

int CInternalStore::getStreamStatList(std::vector<VKLIVE::StreamStat>& list) {
    std::lock_guard<std::mutex> lock(linkMutex_);
    for (const auto& link : links_) {
        const StreamPtr stream = link->getStream();
        if (!stream) continue;
        // Works on a copy, so writing the name below does not touch the link's own figures.
        VKLIVE::StreamStat stat = link->stat;
        CopyText(stat.name, stream->isPushed() ? stream->getPublishName() : stream->idText());
        list.push_back(stat);
    }
    return static_cast<int>(list.size());
}

bool CInternalStore::getStreamStat(const std::string& name, VKLIVE::StreamStat& stat) {
    std::lock_guard<std::mutex> lock(linkMutex_);
    // On a miss the caller's stat is left untouched; on a hit it carries the name that was asked
    // for, whichever of the two texts matched.
    const LinkPtr link = findLinkByText(name);
    if (!link) {
        return false;
    }
    stat = link->stat;
    CopyText(stat.name, name);
    return true;
}

void CInternalStore::setStreamQuality(const VKLiveMerge::MergeStreamQuality* records, int count) {
    if (records == nullptr) {
        return;
    }
    // The figures in a link have no lock of their own in this class: linkMutex_ guards their
    // writes here and in setStreamStats and their reads in getStreamStat and getStreamStatList.
    // New code touching link->stat has to hold it too.
    std::lock_guard<std::mutex> lock(linkMutex_);
    for (int i = 0; i < count; ++i) {
        if (const LinkPtr link = findLinkByText(records[i].streamName)) link->stat.qos = records[i].quality;
    }
}

void CInternalStore::setStreamStats(const VKLiveMerge::MergeStreamStatEntry* entries, int count) {
    if (entries == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(linkMutex_);
    for (int i = 0; i < count; ++i) {
        const VKLiveMerge::MergeStreamStatEntry& entry = entries[i];
        const LinkPtr link = findLinkByText(entry.streamName);
        if (!link) continue;
        // Copied field by field so that the quality, which setStreamQuality stores in the same
        // record, survives; the two updates can then arrive in either order. As the lock is held
        // throughout, a reader sees all of an entry's figures or none.
        link->stat.first = entry.first;
        link->stat.width = entry.width;
        link->stat.height = entry.height;
        link->stat.videoFps = entry.videoFps;
        link->stat.videoKbps = entry.videoKbps;
        link->stat.audioFps = entry.audioFps;
        link->stat.audioKbps = entry.audioKbps;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Publishing

bool CInternalStore::holdsStream(const CStream& stream) {
    // Compares id texts, not objects, so the caller's stream may be a different object from the
    // held one. The answer describes the moment of the call: the lock is free again when it
    // returns.
    std::lock_guard<std::mutex> lock(streamMutex_);
    return findStreamLocked(IdTextIs(stream.idText()), false) != nullptr;
}

void CInternalStore::dropStream(const CStream& stream) {
    // Declared outside the block so that the stream, if this is its last reference, is destroyed
    // after the lock is released.
    StreamPtr dropped;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        dropped = findStreamLocked(IdTextIs(stream.idText()), true);
    }
    ForgetCompletions(dropped);
}

CInternalStore::LinkPtr CInternalStore::findLinkLogged(const CStream& stream, bool startPublishing, bool erase) {
    const std::string& id = stream.idText();
    // The caller holds linkMutex_. The log line is written inside the match, so comparisons stop
    // with the first hit: when the second of three links with streams matches, two lines appear.
    return findStreamDeviceLocked(
        [&id, startPublishing](const CStream& linked) {
            if (startPublishing) {
                ONAIR_LOGI(TXT_START_PUBLISHING_CMP, id.c_str(), linked.idText().c_str());
            } else {
                ONAIR_LOGI(TXT_START_PUBLISH_CMP, id.c_str(), linked.idText().c_str());
            }
            return linked.idText() == id;
        },
        erase);
}

void CInternalStore::startPublishing(const StreamPtr& stream, const DevicePtr& audio, const DevicePtr& video) {
    if (!stream || (!audio && !video)) {
        ONAIR_LOGE(TXT_START_PUBLISHING_NULL);
        return;
    }
    // Publishing starts only for a stream the store already lists, so it has to be added through
    // updateStream first.
    if (!holdsStream(*stream)) {
        ONAIR_LOGE(TXT_START_PUBLISHING_NONE);
        return;
    }
    LinkPtr link;
    {
        // Search and insertion share one lock; otherwise two threads starting the same stream
        // could each miss the link and add one. An existing link is reused, so a repeated start
        // does not add a second.
        std::lock_guard<std::mutex> lock(linkMutex_);
        link = findLinkLogged(*stream, true, false);
        if (!link) {
            // The link is built with the caller's stream object, which may differ from the listed
            // one. Later lookups go by id text, so they do not depend on the two being the same
            // object.
            link = std::make_shared<StreamDevice>(stream);
            links_.push_back(link);
        }
    }
    // One of the two devices may be null here, since the check at the top asks for at least one.
    // The local pointer keeps the link alive after the list lock is gone.
    link->using_(audio);
    link->using_(video);
}

void CInternalStore::startPublish(const StreamPtr& stream, const DevicePtr& audio, const DevicePtr& video, int ok) {
    if (!stream || (!audio && !video)) {
        ONAIR_LOGE(TXT_START_PUBLISH_NULL);
        return;
    }
    if (!holdsStream(*stream)) {
        ONAIR_LOGE(TXT_START_PUBLISH_NONE);
        return;
    }
    // Only 0 counts as a failure; any other value goes on to confirm the devices.
    if (ok == 0) {
        // A failed publish leaves nothing behind: the stream leaves the list and its link releases the devices.
        dropStream(*stream);
        // dropStream has already released the stream lock, so the two list locks are not nested
        // and no order between them has to be kept. This one stays held through release().
        std::lock_guard<std::mutex> lock(linkMutex_);
        const LinkPtr link = findLinkLogged(*stream, false, true);
        ONAIR_LOGE(TXT_START_PUBLISH_FAILED, stream->describe().c_str());
        if (link) {
            link->release();
        } else {
            // With no link there is nothing through which to release devices, so the failed push
            // is closed on the stream itself.
            stream->closeFailedPush();
        }
        return;
    }
    LinkPtr link;
    {
        std::lock_guard<std::mutex> lock(linkMutex_);
        // The link is left in the list: stopPublish needs it later to let go of the devices.
        link = findLinkLogged(*stream, false, false);
    }
    if (!link) {
        ONAIR_LOGE(TXT_START_PUBLISH_NO_LINK);
        return;
    }
    link->use(audio);
    link->use(video);
}

// First half of a stop: it marks the link's devices through unusing() and takes nothing out. The
// stream and its link stay listed until stopPublish handles the answer.
void CInternalStore::stopPublishing(const StreamPtr& stream) {
    if (!stream) {
        ONAIR_LOGE(TXT_STOP_PUBLISHING_NULL);
        return;
    }
    if (!holdsStream(*stream)) {
        ONAIR_LOGE(TXT_STOP_PUBLISHING_NONE);
        return;
    }
    const LinkPtr link = findStreamDevice(IdTextIs(stream->idText()));
    if (!link) {
        ONAIR_LOGE(TXT_STOP_PUBLISHING_NO_LINK);
        return;
    }
    link->unusing();
}

void CInternalStore::stopPublish(const StreamPtr& stream, int /*ok*/) {
    if (!stream) {
        ONAIR_LOGE(TXT_STOP_PUBLISH_NULL);
        return;
    }
    // There is no holdsStream check as in the other steps, so a link is still taken out when its
    // stream has already left the list. The caller's pointer keeps the id text readable after the
    // drop.
    dropStream(*stream);
    std::lock_guard<std::mutex> lock(linkMutex_);
    // Taking the link out while searching makes the release happen once: a second stop for the
    // same stream finds no link and returns without calling unuse() again.
    const LinkPtr link = findStreamDeviceLocked(IdTextIs(stream->idText()), true);
    if (!link) {
        return;
    }
    ONAIR_LOGI(TXT_STOP_PUBLISH_DEL, stream->describe().c_str());
    link->unuse();
}

bool CInternalStore::storeCompletion(const StreamPtr& stream, Completion completion, bool start) {
    // Search and store share one lock, so the stream cannot be taken out in between and end up
    // with a completion set after its completions were discarded. The completion goes to the held
    // stream rather than the caller's object, because the answer is looked up by id text.
    std::lock_guard<std::mutex> lock(streamMutex_);
    const StreamPtr held = stream ? findStreamLocked(IdTextIs(stream->idText()), false) : nullptr;
    if (!held) {
        return false;
    }
    if (start) {
        held->setStartCompletion(std::move(completion));
    } else {
        held->setStopCompletion(std::move(completion));
    }
    return true;
}

void CInternalStore::setStartPublishCb(const StreamPtr& stream, Completion completion) {
    if (!storeCompletion(stream, std::move(completion), true)) {
        // The text stands in for the id when the stream itself is null, as %s needs a string.
        ONAIR_LOGE(TXT_SET_START_CB, stream ? stream->idText().c_str() : kNull);
    }
}

void CInternalStore::setStopPublishCb(const StreamPtr& stream, Completion completion) {
    if (!storeCompletion(stream, std::move(completion), false)) {
        ONAIR_LOGE(TXT_SET_STOP_CB, stream ? stream->idText().c_str() : kNull);
    }
}

CInternalStore::Completion CInternalStore::takeCompletion(const std::string& streamId, const std::string* text,
                                                          bool start, bool& found) {
    std::lock_guard<std::mutex> lock(streamMutex_);
    const StreamPtr stream = findStreamLocked(IdTextIs(streamId), false);
    // Kept apart from the completion because the two mean different things: not found makes the
    // callers log an error, while found with an empty completion means nobody is waiting, which
    // they pass over quietly. A pulled stream with the id text counts as not found.
    found = stream && stream->pushInfo();
    if (!found) {
        return nullptr;
    }
    // Written under the stream lock, and also when no completion is set.
    if (text != nullptr) stream->pushInfo()->publishResult = *text;
    return start ? stream->takeStartCompletion() : stream->takeStopCompletion();
}

void CInternalStore::handleStartPublichCb(const std::string& streamId, const std::string& text, int code,
                                          const std::string& word) {
    bool found = false;
    // The stream lock is released when takeCompletion returns, so the completion called below may
    // use the store. Taking it also ends its life there: a repeated answer for the stream records
    // its text again but finds nothing to call.
    const Completion completion = takeCompletion(streamId, &text, true, found);
    if (!found) {
        ONAIR_LOGE(TXT_HANDLE_START, streamId.c_str(), code);
        return;
    }
    if (completion) completion(code, word);
}

void CInternalStore::handleStopPublichCb(const std::string& streamId, int code, const std::string& word) {
    bool found = false;
    // A null text leaves the publish result from the start untouched.
    const Completion completion = takeCompletion(streamId, nullptr, false, found);
    if (!found) {
        ONAIR_LOGE(TXT_HANDLE_STOP, streamId.c_str(), code);
        return;
    }
    if (completion) completion(code, word);
}

// ---------------------------------------------------------------------------------------------------------------
// Stream list updates

void CInternalStore::updateStream(const Streams* push, const Streams* pull, bool add) {
    // Each list gets its own lock scope, pushed streams first, so other threads can get in between
    // the two. Either pointer may be null, and null entries in a list are skipped.
    for (const Streams* list : {push, pull}) {
        if (list == nullptr) continue;
        std::lock_guard<std::mutex> lock(streamMutex_);
        for (const auto& stream : *list) {
            if (!stream) continue;
            // Looked up again for each entry, so a list that names one id text twice adds it once:
            // the second entry already finds the first.
            const StreamPtr held = findStreamLocked(IdTextIs(stream->idText()), false);
            if (add && !held) {
                streams_.push_back(stream);
                ONAIR_LOGI(TXT_PUSHBACK_TEXT, stream->idText().c_str());
            } else if (!add && held) {
                // Only marks the stream; it stays in the list. The single-record update for pushed
                // streams below takes its stream out as well.
                held->markRemoved();
            }
        }
    }
}

// Shared by the pull and push updates, which differ in the record type and in takeOut. Streams are
// matched by number here, not by id text. Adding 42 when it is not held appends a stream and
// answers null, so the result matters to the callers only when removing.
template <typename Info>
CInternalStore::StreamPtr CInternalStore::addOrFind(const std::shared_ptr<Info>& info, int32_t sid, bool add,
                                                    bool takeOut) {
    std::lock_guard<std::mutex> lock(streamMutex_);
    // The erase flag needs both a removal and takeOut, so an add cannot take a stream out.
    const StreamPtr held = findStreamLocked([sid](const CStream& s) { return s.streamId() == sid; }, !add && takeOut);
    if (add && !held) {
        streams_.push_back(std::make_shared<CStream>(info));
        ONAIR_LOGI(TXT_PUSHBACK_ID, sid);
    }
    return held;
}

bool CInternalStore::updateStream(const std::shared_ptr<PullStreamInfo>& info, bool add) {
    if (!info) {
        ONAIR_LOGE(TXT_PULL_NONE, add ? 1 : 0);
        // A missing record is logged but answers true; false is kept for one case, a removal whose
        // stream is not held.
        return true;
    }
    // takeOut is false, so a removed pull stream is marked below and remains in the list.
    const StreamPtr held = addOrFind(info, info->sid, add, false);
    if (add) {
        return true;
    }
    if (!held) {
        return false;
    }
    held->markRemoved();
    return true;
}

bool CInternalStore::updateStream(const PullStreamInfo& info, bool add) {
    // Copies the record, so the caller's own may go away after the call.
    return updateStream(std::make_shared<PullStreamInfo>(info), add);
}

bool CInternalStore::updateStream(const std::shared_ptr<PushStreamInfo>& info, bool add) {
    if (!info) {
        ONAIR_LOGE(TXT_PUSH_NONE, add ? 1 : 0);
        return true;
    }
    // takeOut is true, so on removal the stream has already left the list here and held keeps it
    // alive for the log line and the mark.
    const StreamPtr held = addOrFind(info, info->streamId, add, true);
    if (add) {
        return true;
    }
    if (!held) {
        return false;
    }
    ONAIR_LOGI(TXT_PUSH_DEL, held->describe().c_str());
    held->markRemoved();
    return true;
}

void CInternalStore::fillStreamEntry(const PullStreamInfo& info, VKLIVE::StreamUpdateEntry& entry) {
    CopyText(entry.userId, info.uid);
    entry.streamId = info.sid;
    CopyText(entry.idText, std::to_string(info.sid));
    entry.streamType = info.st;
    entry.width = info.vw;
    entry.height = info.vh;
    // The bits are added to what the entry already holds, so rateFlags has to come in as 0 if only
    // this record's bits are wanted. With e480 and e240 both 1 the result is 3 | 6 = 7, the same
    // as e720 alone; a field with any value other than 1 adds nothing.
    if (info.e720 == 1) entry.rateFlags |= 7;
    if (info.e480 == 1) entry.rateFlags |= 3;
    if (info.e240 == 1) entry.rateFlags |= 6;
}

}  // namespace VKLIVE_INTER
