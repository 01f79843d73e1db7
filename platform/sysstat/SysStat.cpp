// Process and system figures over a /proc folder.
#include "sysstat/SysStat.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <sstream>

#include "win/Clock.h"

namespace sysstat {

namespace {

// Reads processor, memory and process figures by parsing the text files of a /proc folder, or of
// another root with the same layout. Open checks that the root's stat file is readable, and each
// query then reads its source afresh and reports failure through a return code. Only ProcCpuGet
// keeps anything between calls: the last sample per pid, from which it works out a rate.
// CpuPercCalculate does the same for two whole-system samples that the caller holds.
constexpr const char* kDefaultRoot = "/proc";

// Shared by all handles of the process. Each is raised on entry, before the arguments are checked,
// so failed calls count too.
std::atomic<int> g_open{0}, g_procList{0}, g_memGet{0}, g_cpuList{0};

// Reads to the end of the stream instead of asking for a size, because /proc files report a size
// of 0. An empty file gives true with empty text.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// Multiplying before dividing keeps the fraction of a second: at 100 ticks per second, 250 ticks
// become 2500 ms. 100 is also the fallback when the system gives no rate.
uint64_t TicksToMs(uint64_t ticks) {
    long hz = sysconf(_SC_CLK_TCK);
    if (hz <= 0) hz = 100;
    return ticks * 1000 / static_cast<uint64_t>(hz);
}

// The value of "Key:" in a meminfo/status style file, in kB.
bool FindKb(const std::string& text, const std::string& key, uint64_t& kb) {
    // The leading newline ties the key to the start of a line, so "Total" would not match inside
    // "MemTotal:". The first line has no newline before it and is tested separately.
    size_t pos = text.find("\n" + key + ":");
    if (pos == std::string::npos) {
        if (text.rfind(key + ":", 0) != 0) return false;
        pos = 0;
    } else {
        ++pos;
    }
    // Extraction skips the blanks after the colon and stops at the unit, so "   2048 kB" yields
    // 2048.
    std::istringstream in(text.substr(pos + key.size() + 1));
    return static_cast<bool>(in >> kb);
}

}  // namespace

int Handle::Open(std::unique_ptr<Handle>& out, const std::string& root) {
    g_open.fetch_add(1);
    std::string folder = root.empty() ? kDefaultRoot : root;
    if (access((folder + "/stat").c_str(), R_OK) != 0) return kNotFound;
    out.reset(new Handle(folder));
    return kOk;
}

Handle::Handle(std::string root) : root_(std::move(root)) {}
Handle::~Handle() = default;

int Handle::CpuGet(Cpu* out) {
    if (out == nullptr) return kBadArgument;
    std::string text;
    if (!ReadFile(root_ + "/stat", text)) return kNotFound;
    std::istringstream in(text);
    std::string label;
    Cpu cpu;
    // The first line must be the sum over all processors, labelled exactly "cpu"; a label such as
    // "cpu0" is refused.
    if (!(in >> label) || label != "cpu") return kBadData;
    if (!(in >> cpu.user >> cpu.nice >> cpu.sys >> cpu.idle)) return kBadData;
    in >> cpu.wait >> cpu.irq >> cpu.softIrq >> cpu.stolen;  // older kernels lack some
    // Guest time, a later column, is not read: Linux already counts it within user, so adding it
    // would count it twice.
    cpu.total = cpu.user + cpu.nice + cpu.sys + cpu.idle + cpu.wait + cpu.irq + cpu.softIrq + cpu.stolen;
    *out = cpu;
    return kOk;
}

// Gives each share as a fraction of the elapsed total, not as 0 to 100: user going from 300 to 350
// while the total goes from 1000 to 1200 gives 50 / 200 = 0.25.
int CpuPercCalculate(const Cpu& previous, const Cpu& current, CpuPerc* out) {
    if (out == nullptr) return kBadArgument;
    // A counter that went backwards counts as no change; plain unsigned subtraction would wrap to
    // a huge number.
    auto diff = [](uint64_t now, uint64_t before) { return now > before ? static_cast<double>(now - before) : 0.0; };
    const double total = diff(current.total, previous.total);
    CpuPerc perc;
    // Two samples with the same total skip the division and leave the shares as CpuPerc starts
    // them.
    if (total > 0) {
        perc.user = diff(current.user, previous.user) / total;
        perc.nice = diff(current.nice, previous.nice) / total;
        perc.sys = diff(current.sys, previous.sys) / total;
        perc.idle = diff(current.idle, previous.idle) / total;
        perc.wait = diff(current.wait, previous.wait) / total;
        perc.irq = diff(current.irq, previous.irq) / total;
        perc.softIrq = diff(current.softIrq, previous.softIrq) / total;
        perc.stolen = diff(current.stolen, previous.stolen) / total;
        perc.combined = perc.user + perc.nice + perc.sys + perc.wait;
    }
    *out = perc;
    return kOk;
}

int Handle::CpuListCount(int* count) {
    g_cpuList.fetch_add(1);
    if (count == nullptr) return kBadArgument;
    std::string text;
    if (!ReadFile(root_ + "/stat", text)) return kNotFound;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    // The summary line has a blank after "cpu", so asking for a digit there counts only the
    // per-processor lines: "cpu", "cpu0" and "cpu1" give 2.
    while (std::getline(in, line))
        if (line.size() > 3 && line.compare(0, 3, "cpu") == 0 && std::isdigit(static_cast<unsigned char>(line[3]))) ++n;
    if (n == 0) return kBadData;
    *count = n;
    return kOk;
}

int Handle::ProcList(std::vector<int>* pids) {
    g_procList.fetch_add(1);
    if (pids == nullptr) return kBadArgument;
    DIR* dir = opendir(root_.c_str());
    if (dir == nullptr) return kNotFound;
    // Cleared only once the folder is open, so a failure leaves the caller's list as it was.
    pids->clear();
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // Process folders have purely numeric names, which leaves out entries such as "self" and
        // "meminfo".
        if (*name == '\0' || !std::all_of(name, name + std::char_traits<char>::length(name),
                                          [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        pids->push_back(std::atoi(name));
    }
    closedir(dir);
    // readdir promises no order, so sorting gives callers a stable, ascending list.
    std::sort(pids->begin(), pids->end());
    return kOk;
}

// Answers only whether the process has a readable, non-empty stat file; its contents are not
// parsed.
int Handle::ProcState(int pid) {
    std::string text;
    if (!ReadFile(root_ + "/" + std::to_string(pid) + "/stat", text) || text.empty()) return kNotFound;
    return kOk;
}

int Handle::ProcTime(int pid, ProcCpu* out) {
    if (out == nullptr) return kBadArgument;
    std::string text;
    if (!ReadFile(root_ + "/" + std::to_string(pid) + "/stat", text)) return kNotFound;
    // Fields after the command name (which may hold blanks and brackets): state is field 3, utime 14, stime 15,
    // starttime 22.
    size_t close = text.rfind(')');
    // The search ran from the end because the name may itself contain ")"; the last one closes it.
    if (close == std::string::npos) return kBadData;
    std::istringstream in(text.substr(close + 1));
    std::vector<std::string> fields;
    std::string field;
    while (in >> field) fields.push_back(field);
    // The split starts at field 3, so field n sits at index n - 3: 14 is at 11, 15 at 12 and 22 at
    // 19. Reaching index 19 takes 20 entries.
    if (fields.size() < 20) return kBadData;
    ProcCpu cpu;
    cpu.userMs = TicksToMs(std::strtoull(fields[11].c_str(), nullptr, 10));
    cpu.sysMs = TicksToMs(std::strtoull(fields[12].c_str(), nullptr, 10));
    // Linux counts this from boot, so it is not a wall-clock time.
    cpu.startTimeMs = TicksToMs(std::strtoull(fields[19].c_str(), nullptr, 10));
    cpu.totalMs = cpu.userMs + cpu.sysMs;
    *out = cpu;
    return kOk;
}

int Handle::ProcCpuGet(int pid, ProcCpu* out) {
    if (out == nullptr) return kBadArgument;
    ProcCpu cpu;
    int rc = ProcTime(pid, &cpu);
    if (rc != kOk) return rc;
    cpu.lastQueryMs = win::NowMs();
    auto it = lastCpu_.find(pid);
    // A rate needs time to have passed and processor time not to have dropped, as it can when a
    // pid is reused. From 500 to 800 ms of processor time over 1000 ms gives 0.3; several busy
    // threads can take it above 1. Otherwise the previous rate is carried over, and a first query
    // has none to carry.
    if (it != lastCpu_.end() && cpu.lastQueryMs > it->second.lastQueryMs && cpu.totalMs >= it->second.totalMs) {
        cpu.percent = static_cast<double>(cpu.totalMs - it->second.totalMs) /
                      static_cast<double>(cpu.lastQueryMs - it->second.lastQueryMs);
    } else if (it != lastCpu_.end()) {
        cpu.percent = it->second.percent;
    }
    // Stored after every successful read, so the next call measures from this one and the interval
    // is whatever the caller's polling makes it.
    lastCpu_[pid] = cpu;
    *out = cpu;
    return kOk;
}

int Handle::ProcMemGet(int pid, ProcMem* out) {
    if (out == nullptr) return kBadArgument;
    std::string text;
    if (!ReadFile(root_ + "/" + std::to_string(pid) + "/status", text)) return kNotFound;
    uint64_t kb = 0;
    // Resident size is the one required value. Kernel threads have no such line and end here with
    // kBadData.
    if (!FindKb(text, "VmRSS", kb)) return kBadData;
    out->resident = kb * 1024;
    // Keys that are absent become 0 instead of failing the whole call.
    const auto optional = [&text](const char* key) {
        uint64_t value = 0;
        return FindKb(text, key, value) ? value * 1024 : 0;
    };
    out->peakResident = optional("VmHWM");
    out->size = optional("VmSize");
    out->peakSize = optional("VmPeak");
    out->anon = optional("RssAnon");
    out->swap = optional("VmSwap");
    return kOk;
}

int Handle::MemGet(Mem* out) {
    g_memGet.fetch_add(1);
    if (out == nullptr) return kBadArgument;
    std::string text;
    if (!ReadFile(root_ + "/meminfo", text)) return kNotFound;
    uint64_t totalKb = 0;
    uint64_t availableKb = 0;
    // MemAvailable is the kernel's estimate of what new work could use, including reclaimable
    // cache, so the used figure below does not count that cache as taken.
    if (!FindKb(text, "MemTotal", totalKb) || !FindKb(text, "MemAvailable", availableKb)) return kBadData;
    out->total = totalKb * 1024;
    out->actualFree = availableKb * 1024;
    // The comparison keeps the unsigned subtraction from wrapping if available ever exceeds total.
    out->actualUsed = out->total > out->actualFree ? out->total - out->actualFree : 0;
    uint64_t swapKb = 0;
    out->swapTotal = FindKb(text, "SwapTotal", swapKb) ? swapKb * 1024 : 0;
    swapKb = 0;
    out->swapFree = FindKb(text, "SwapFree", swapKb) ? swapKb * 1024 : 0;
    return kOk;
}

namespace test {

// The counters are loaded one after another, so calls running meanwhile may show in some and not
// in others.
Calls GetCalls() { return Calls{g_open.load(), g_procList.load(), g_memGet.load(), g_cpuList.load()}; }

void ResetCalls() {
    g_open = 0;
    g_procList = 0;
    g_memGet = 0;
    g_cpuList = 0;
}

}  // namespace test

}  // namespace sysstat
