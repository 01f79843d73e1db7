// Listing the machine's Video4Linux2 cameras, with a time limit on each node's probe.
#include "dshow/V4l2Cameras.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "base/TextConv.h"
#include "dshow/DeviceFilter.h"
#include "dshow/Guids.h"
#include "dshow/V4l2Probe.h"
#include "dshow/V4l2Producer.h"
#include "win/Clock.h"
#include "win/LibraryUnload.h"
#include "win/MachineDevices.h"

namespace dshow {

namespace {

// Keeps a catalogue of video nodes and answers both public listings from it through Refresh. A
// node that is new or has a changed identity is probed on its own thread, and Refresh waits for
// such probes up to a limit, then lists the cameras that have answered. One mutex guards the
// shared state and is released around node enumeration, joins and logging. Generation numbers keep
// a late probe from answering for a node that has since been replaced.
constexpr uint64_t kProbeLimitMs = 3000;
constexpr char kNoAnswer[] = "camera node %s did not answer within %llu ms: left out";
constexpr char kNoAccess[] = "camera '%s' (%s) cannot be opened: %s";

std::string Line(const char* pattern, const char* first, const char* second, const char* third = "") {
    char line[512];
    std::snprintf(line, sizeof(line), pattern, first, second, third);
    return line;
}

// An answered node without a record is one the probe found not to be a camera; it stays here so
// that it is not probed again.
struct Node {
    std::string identity;
    uint64_t generation = 0;
    bool answered = false;
    bool warned = false;
    std::shared_ptr<DeviceRecord> record;  // when the node is a camera
    std::optional<MachineCamera> camera;
};

// Held by unique_ptr so its address stays fixed for the running thread while the vector grows.
// `done` is read and written under the catalogue's mutex.
struct Probe {
    std::thread thread;
    bool done = false;
};

struct Catalogue {
    std::mutex mutex;
    win::TimedCondition answered;
    std::shared_ptr<V4l2Io> io;
    bool ioSet = false;  // a test chose the io
    uint64_t limitMs = kProbeLimitMs;
    uint64_t generation = 0;
    std::map<std::string, Node> nodes;
    std::vector<std::unique_ptr<Probe>> probes;
    bool unloadRegistered = false;
};

Catalogue& TheCatalogue() { return win::LibraryObject<Catalogue>(); }

// A camera that failed to open still gets a record, but one that cannot be bound and carries the
// open error. The factory copies the io and the camera, so it does not depend on the probe that
// made it.
std::shared_ptr<DeviceRecord> MakeRecord(const std::shared_ptr<V4l2Io>& io, const V4l2Camera& camera) {
    test::CameraSpec spec;
    spec.name = base::Utf8ToWide(camera.name);
    spec.path = base::Utf8ToWide(camera.id);
    spec.types = camera.types;
    DeviceRecord::Listing listing;
    listing.category = CLSID_VideoInputDeviceCategory;
    listing.name = spec.name;
    listing.path = spec.path;
    listing.bindable = camera.openError == 0;
    if (!listing.bindable) listing.bindError = V4l2Result(camera.openError);
    return std::make_shared<DeviceRecord>(
        std::move(listing), [io, camera, spec](const std::shared_ptr<DeviceRecord>& record) {
            return DeviceFilter::MakeCamera(spec, record, std::make_unique<V4l2Producer>(io, camera));
        });
}

// Joins the probes that have ended; with `all`, every probe (they end on their own).
void JoinProbes(Catalogue& catalogue, std::unique_lock<std::mutex>& lock, bool all) {
    // Probes are moved out under the lock and joined without it: a probe thread takes this mutex
    // to publish, so joining with it held could deadlock. Callers must expect the catalogue to
    // have changed on return.
    std::vector<std::unique_ptr<Probe>> ended;
    for (auto it = catalogue.probes.begin(); it != catalogue.probes.end();) {
        if (all || (*it)->done) {
            ended.push_back(std::move(*it));
            it = catalogue.probes.erase(it);
        } else {
            ++it;
        }
    }
    lock.unlock();
    for (auto& probe : ended) probe->thread.join();
    lock.lock();
}

// Called with the mutex held; the flag makes the handler register once. The handler joins every
// probe, so none is still running the library's code after unload.
void RegisterUnload(Catalogue& catalogue) {
    if (catalogue.unloadRegistered) return;
    catalogue.unloadRegistered = true;
    win::OnLibraryUnload([] {
        Catalogue& catalogue = TheCatalogue();
        std::unique_lock lock(catalogue.mutex);
        JoinProbes(catalogue, lock, true);
    });
}

// The caller holds the mutex, so the new thread cannot publish before the caller lets go. The
// fresh generation makes answers from earlier probes of this path stale.
void StartProbe(Catalogue& catalogue, const std::shared_ptr<V4l2Io>& io, const std::string& path, Node& node) {
    node.generation = ++catalogue.generation;
    node.answered = false;
    node.warned = false;
    node.record.reset();
    node.camera.reset();
    auto probe = std::make_unique<Probe>();
    Probe* raw = probe.get();
    const uint64_t generation = node.generation;
    probe->thread = std::thread([io, path, generation, raw] {
        // Runs without the lock, because a driver may block for long.
        std::optional<V4l2Camera> camera = ProbeV4l2Node(*io, path);
        std::shared_ptr<DeviceRecord> record;
        if (camera) record = MakeRecord(io, *camera);
        if (camera && camera->openError != 0) {
            win::DeviceLog(win::DeviceLogLevel::kWarning,
                           Line(kNoAccess, camera->name.c_str(), path.c_str(), std::strerror(camera->openError)));
        }
        Catalogue& catalogue = TheCatalogue();
        {
            std::lock_guard lock(catalogue.mutex);
            // Set even when the answer is stale, so that JoinProbes can collect the thread.
            raw->done = true;
            auto it = catalogue.nodes.find(path);
            // If a node is replugged while probe 4 runs, it now carries 5, say, and the answer of
            // probe 4 is dropped.
            if (it != catalogue.nodes.end() && it->second.generation == generation) {
                it->second.answered = true;
                it->second.record = std::move(record);
                if (camera) it->second.camera = MachineCamera{camera->id, camera->name};
            }
        }
        catalogue.answered.NotifyAll();
    });
    catalogue.probes.push_back(std::move(probe));
}

// Brings the catalogue up to date with the io's nodes and answers the cameras, in node order.
std::vector<Node> Refresh() {
    Catalogue& catalogue = TheCatalogue();
    std::unique_lock lock(catalogue.mutex);
    if (!catalogue.ioSet && !catalogue.io && win::MachineDevicesEnabled()) catalogue.io = V4l2Io::Machine();
    std::shared_ptr<V4l2Io> io = catalogue.io;
    if (!io) return {};
    RegisterUnload(catalogue);
    JoinProbes(catalogue, lock, false);
    const uint64_t limitMs = catalogue.limitMs;
    lock.unlock();
    const std::vector<std::string> paths = io->Nodes();
    std::vector<std::string> identities;
    for (const std::string& path : paths) identities.push_back(io->Identity(path));
    lock.lock();
    // The mutex was free during enumeration, so these paths may belong to an io that is no longer
    // installed.
    if (catalogue.io != io) return {};  // a test changed the io meanwhile

    std::map<std::string, Node> kept;
    std::vector<uint64_t> waiting;
    for (size_t i = 0; i < paths.size(); ++i) {
        // The node went away after it was enumerated; left out of `kept`, its old record is
        // unplugged below.
        if (identities[i].empty()) continue;
        Node node;
        auto it = catalogue.nodes.find(paths[i]);
        if (it != catalogue.nodes.end()) node = std::move(it->second);
        if (it == catalogue.nodes.end() || node.identity != identities[i]) {
            // Another device, or new access rights, on the same path: the old record is unplugged
            // before StartProbe drops it.
            if (node.record) node.record->Unplug();
            node.identity = identities[i];
            kept[paths[i]] = std::move(node);
            // The thread looks its node up in catalogue.nodes, which is replaced only below; the
            // lock held until then keeps the answer from missing it.
            StartProbe(catalogue, io, paths[i], kept[paths[i]]);
            // Only probes started by this call are waited for, so a node that is already overdue
            // does not delay every listing.
            waiting.push_back(kept[paths[i]].generation);
            continue;
        }
        kept[paths[i]] = std::move(node);
    }
    for (auto& [path, node] : catalogue.nodes) {
        if (node.record && kept.count(path) == 0) node.record->Unplug();
    }
    catalogue.nodes = std::move(kept);

    // One deadline serves all the probes: three silent nodes cost one limit, not three.
    const uint64_t deadline = win::NowMs() + limitMs;
    catalogue.answered.WaitUntil(lock, deadline, [&] {
        for (const auto& [path, node] : catalogue.nodes) {
            if (!node.answered && std::find(waiting.begin(), waiting.end(), node.generation) != waiting.end()) {
                return false;
            }
        }
        return true;
    });
    std::vector<Node> listed;
    std::vector<std::string> unanswered;
    // Walks `paths` for its number order; the map's text order would put video10 before video2.
    for (const std::string& path : paths) {
        auto it = catalogue.nodes.find(path);
        if (it == catalogue.nodes.end()) continue;
        Node& node = it->second;
        if (!node.answered) {
            // StartProbe clears the flag, so each probe is reported at most once.
            if (!node.warned) unanswered.push_back(path);
            node.warned = true;
            continue;
        }
        if (node.record && node.record->Plugged()) listed.push_back(node);
    }
    lock.unlock();
    for (const std::string& path : unanswered) {
        char line[512];
        std::snprintf(line, sizeof(line), kNoAnswer, path.c_str(), static_cast<unsigned long long>(limitMs));
        win::DeviceLog(win::DeviceLogLevel::kWarning, line);
    }
    return listed;
}

}  // namespace

std::vector<std::shared_ptr<DeviceRecord>> V4l2Cameras::Listed() {
    std::vector<std::shared_ptr<DeviceRecord>> records;
    for (Node& node : Refresh()) records.push_back(std::move(node.record));
    return records;
}

// Like Listed, this runs a full Refresh and may wait for probes.
std::vector<MachineCamera> V4l2Cameras::Cameras() {
    std::vector<MachineCamera> cameras;
    for (Node& node : Refresh()) {
        if (node.camera) cameras.push_back(std::move(*node.camera));
    }
    return cameras;
}

namespace test {

// Old records are unplugged and the nodes dropped, but running probes are left to end. The
// generation counter is not reset, so their answers cannot match a node listed later under the
// same path.
void SetV4l2Io(std::shared_ptr<V4l2Io> io, uint64_t probeLimitMs) {
    Catalogue& catalogue = TheCatalogue();
    std::unique_lock lock(catalogue.mutex);
    for (auto& [path, node] : catalogue.nodes) {
        if (node.record) node.record->Unplug();
    }
    catalogue.nodes.clear();
    catalogue.io = io ? std::move(io) : (win::MachineDevicesEnabled() ? V4l2Io::Machine() : nullptr);
    catalogue.ioSet = true;
    catalogue.limitMs = probeLimitMs;
}

}  // namespace test

}  // namespace dshow
