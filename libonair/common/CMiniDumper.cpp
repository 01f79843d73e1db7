// The media library's crash writer.
#include "common/CMiniDumper.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "win/Clock.h"
#include "win/CrashRecord.h"

namespace VKLIVE_COMMON {

namespace {

constexpr const char* kDefaultPrefix = "vklive";
constexpr size_t kMinPrefixLength = 4;
constexpr size_t kMaxPrefix = 127;
constexpr size_t kMaxPath = 4096;
constexpr const char* kRecordVersion = "libonair";

// Prepared at installation; read by the crash path.
char g_prefix[kMaxPrefix + 1] = {0};
char g_folder[kMaxPath] = {0};
long g_utcOffset = 0;
std::atomic<bool> g_hasInstance{false};
std::unique_ptr<CMiniDumper> g_instance;
std::atomic_flag g_writing = ATOMIC_FLAG_INIT;  // serialises dump writing

// A small async-signal-safe text builder over a fixed buffer.
struct Text {
    // Room for the longest path: 4095 characters of folder, a slash, 127 of prefix and the 24 of a
    // suffix such as "_19700101_000000_000.dmp" make 4247, below the 4352 available.
    char buf[kMaxPath + 256];
    size_t len = 0;
    // Text that does not fit is cut off; one byte is kept back so that the buffer stays
    // terminated.
    void Add(const char* s) {
        while (*s != '\0' && len + 1 < sizeof(buf)) buf[len++] = *s++;
        buf[len] = '\0';
    }
    // Digits come out lowest first and are then copied in reverse, after any padding zeros: Dec(7,
    // 2) gives "07". The do loop makes zero yield one digit, and 24 places hold the 20 digits of
    // the largest 64-bit value.
    void Dec(uint64_t v, int width = 0) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        for (int i = n; i < width; ++i) Add("0");
        while (n > 0 && len + 1 < sizeof(buf)) buf[len++] = digits[--n];
        buf[len] = '\0';
    }
};

// Civil date from days since 1970-01-01 (Howard Hinnant's algorithm; no library calls).
void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d) {
    // Moves day 0 to 1 March of year 0. With years starting in March the leap day falls last, so
    // month lengths follow one formula. Day 0 of 1970 becomes 719468: era 4, year 369 of the era,
    // day 306, hence 1 January.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year:
    // 1969 becomes 1970 in the example above.
    if (m <= 2) ++y;
}

void AppendTimeSuffix(Text& t, int64_t wallMs, long utcOffsetSeconds) {
    int64_t localMs = wallMs + static_cast<int64_t>(utcOffsetSeconds) * 1000;
    // Rounds down for negative times too, as the day split below does, so the remainders stay
    // non-negative: -1 ms gives second -1 and 999 ms.
    int64_t secs = localMs >= 0 ? localMs / 1000 : (localMs - 999) / 1000;
    int64_t ms = localMs - secs * 1000;
    int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    int64_t inDay = secs - days * 86400;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    t.Add("_");
    t.Dec(static_cast<uint64_t>(y), 4);
    t.Dec(m, 2);
    t.Dec(d, 2);
    t.Add("_");
    t.Dec(static_cast<uint64_t>(inDay / 3600), 2);
    t.Dec(static_cast<uint64_t>(inDay / 60 % 60), 2);
    t.Dec(static_cast<uint64_t>(inDay % 60), 2);
    t.Add("_");
    t.Dec(static_cast<uint64_t>(ms), 3);
    t.Add(".dmp");
}

long LocalUtcOffset() {
    time_t now = static_cast<time_t>(win::WallMs() / 1000);
    struct tm local {};
    if (localtime_r(&now, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

// Runs on the crash path, so it builds the name in a stack buffer from values prepared at
// installation and avoids the heap and the time zone functions.
bool WriteDump(const win::ExceptionInfo& info) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t wallMs = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    Text path;
    // With no folder the name stays relative, and the dump goes to the process's current
    // directory.
    if (g_folder[0] != '\0') {
        path.Add(g_folder);
        path.Add("/");
    }
    path.Add(g_prefix);
    AppendTimeSuffix(path, wallMs, g_utcOffset);
    return win::WriteCrashRecord(path.buf, info, kRecordVersion);
}

}  // namespace

CMiniDumper::CMiniDumper() {
    win::SetUnhandledExceptionFilter(&CrashDumpFilter);
    PatchSetUnhandledExceptionFilter();
}

CMiniDumper::~CMiniDumper() = default;

void InstallCrashDumper(const char* prefix, const char* folder) {
    // A non-empty prefix marks the dumper as installed, so the first call's prefix and folder
    // stand and later calls do nothing.
    if (g_prefix[0] != '\0') return;
    // A null prefix or one under four characters gives way to the default: "abc" becomes "vklive".
    // The choice is therefore never empty, which the check above relies on.
    const char* chosen = (prefix != nullptr && std::strlen(prefix) >= kMinPrefixLength) ? prefix : kDefaultPrefix;
    std::strncpy(g_prefix, chosen, kMaxPrefix);
    g_prefix[kMaxPrefix] = '\0';
    g_folder[0] = '\0';
    // A folder too long for the buffer is dropped whole, not cut, since a cut path would name
    // another place. Trailing slashes go, but a lone "/" stays.
    if (folder != nullptr && std::strlen(folder) < kMaxPath) {
        std::strcpy(g_folder, folder);
        size_t len = std::strlen(g_folder);
        while (len > 1 && g_folder[len - 1] == '/') g_folder[--len] = '\0';
    }
    // Read now because localtime_r is not async-signal-safe; crash file names keep this offset for
    // the life of the process.
    g_utcOffset = LocalUtcOffset();
    // The stack walk loads its unwinder on first use, which allocates: do it here, not in the crash path.
    win::PrepareCrashRecord();
    if (!g_instance) {
        g_instance = std::make_unique<CMiniDumper>();
        g_hasInstance.store(true);
    }
}

// Lowering the flag first makes CrashDumpFilter pass exceptions on before the object is destroyed.
void UninstallCrashDumper() {
    g_hasInstance.store(false);
    g_instance.reset();
}

void PatchSetUnhandledExceptionFilter() { win::LockUnhandledExceptionFilter(nullptr); }

long CrashDumpFilter(const win::ExceptionInfo& info) {
    if (!g_hasInstance.load()) return win::EXCEPTION_CONTINUE_SEARCH;
    // Spins on an atomic flag because locking a mutex is not allowed in a signal handler.
    while (g_writing.test_and_set(std::memory_order_acquire)) {
        // another thread is writing its dump: wait for it
    }
    WriteDump(info);
    g_writing.clear(std::memory_order_release);
    // The win layer then ends the process by the same signal, whether or not a dump was written.
    return win::EXCEPTION_EXECUTE_HANDLER;
}

// Uses the crash path's own suffix routine, so the names agree in form, but without the folder.
// With prefix "vklive", time 0 and offset 3600 it gives "vklive_19700101_010000_000.dmp".
std::string MakeDumpFileNameAt(int64_t wallMs, long utcOffsetSeconds) {
    Text t;
    t.Add(g_prefix);
    AppendTimeSuffix(t, wallMs, utcOffsetSeconds);
    return t.buf;
}

std::string MakeDumpFileName() { return MakeDumpFileNameAt(win::WallMs(), LocalUtcOffset()); }

std::string CrashDumpPrefix() { return g_prefix; }

namespace test {

// Clearing the prefix is what lets InstallCrashDumper run again; uninstalling alone leaves it set.
void ResetCrashDumper() {
    UninstallCrashDumper();
    g_prefix[0] = '\0';
    g_folder[0] = '\0';
}

}  // namespace test

}  // namespace VKLIVE_COMMON
