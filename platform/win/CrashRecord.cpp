// Text crash records written inside a signal handler.
#include "win/CrashRecord.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include "win/SignalSafe.h"

namespace win {
namespace {

// Writes a crash record to a descriptor in small pieces, formatting them in stack buffers because
// the heap may be locked or damaged when a signal handler runs. WriteCrashRecord creates the file
// and hands its descriptor to WriteCrashRecordTo, which writes the head, registers, return
// addresses, stack words and two /proc files in that order. Lines go out as soon as they are made,
// so those already written remain if a later step faults. Only a failed write of the head makes
// the record fail; later parts are best effort.
constexpr int kMaxFrames = 64;
constexpr size_t kStackWindow = 1024;  // bytes of the crashing thread's stack, from its stack pointer up

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

// Decimal values are cast back to signed, so a negative signal code that the caller widened to
// uint64_t still prints as negative, -6 as -6.
void Line(int fd, const char* label, uint64_t value, bool hex) {
    char buf[128];
    SignalSafeText t(buf, sizeof(buf));
    t.Add(label);
    if (hex) {
        t.Add("0x").AddHex(value);
    } else {
        t.AddDec(static_cast<int64_t>(value));
    }
    t.Add("\n");
    WriteAll(fd, t.Text(), t.Length());
}

void CopyFile(int fd, const char* title, const char* path) {
    WriteText(fd, title);
    int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        WriteText(fd, "(unreadable)\n");
        return;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof(buf));
        // Zero is the end of the file and a negative result an error; both end the copy and keep
        // what was already written.
        if (n <= 0) break;
        WriteAll(fd, buf, static_cast<size_t>(n));
    }
    ::close(in);
}

// Takes the stack pointer from the saved context, since the handler's own may belong to an
// alternate signal stack. The answer is 0 without a context or on other processors, and the caller
// then leaves the stack words out.
uint64_t StackPointer(const ExceptionInfo& info) {
#if defined(__x86_64__)
    if (info.context) return static_cast<uint64_t>(static_cast<ucontext_t*>(info.context)->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    if (info.context) return static_cast<ucontext_t*>(info.context)->uc_mcontext.sp;
#endif
    (void)info;
    return 0;
}

void Registers(int fd, const ExceptionInfo& info) {
    WriteText(fd, "registers:\n");
    if (!info.context) return;
#if defined(__x86_64__)
    const greg_t* g = static_cast<ucontext_t*>(info.context)->uc_mcontext.gregs;
    static const struct {
        const char* name;
        int index;
    } kRegs[] = {{" rip ", REG_RIP}, {" rsp ", REG_RSP}, {" rbp ", REG_RBP},   {" rax ", REG_RAX}, {" rbx ", REG_RBX},
                 {" rcx ", REG_RCX}, {" rdx ", REG_RDX}, {" rsi ", REG_RSI},   {" rdi ", REG_RDI}, {" r8 ", REG_R8},
                 {" r9 ", REG_R9},   {" r10 ", REG_R10}, {" r11 ", REG_R11},   {" r12 ", REG_R12}, {" r13 ", REG_R13},
                 {" r14 ", REG_R14}, {" r15 ", REG_R15}, {" eflags ", REG_EFL}};
    for (auto& r : kRegs) Line(fd, r.name, static_cast<uint64_t>(g[r.index]), true);
#elif defined(__aarch64__)
    const mcontext_t& m = static_cast<ucontext_t*>(info.context)->uc_mcontext;
    Line(fd, " pc ", m.pc, true);
    Line(fd, " sp ", m.sp, true);
    // The 31 registers x0 to x30 share one label, so their order in the record tells them apart.
    for (int i = 0; i < 31; ++i) Line(fd, " x ", m.regs[i], true);
#endif
}

// Reads one word of the crashed thread's raw stack. The window may cover the address checker's red zones, which
// the record shows as they are.
__attribute__((no_sanitize("address"))) uint64_t RawWord(const uint64_t* p) { return *p; }

}  // namespace

void PrepareCrashRecord() {
    void* frames[2];
    backtrace(frames, 2);  // loads the unwinder now rather than in the handler
}

bool WriteCrashRecord(const char* path, const ExceptionInfo& info, const char* version) {
    ::unlink(path);  // a record of an earlier crash is replaced, never reopened with its old mode or owner
    // O_EXCL makes the open fail if the path exists again after the unlink, so the record only
    // goes into a file created here.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = WriteCrashRecordTo(fd, info, version);
    ::close(fd);
    return ok;
}

bool WriteCrashRecordTo(int fd, const ExceptionInfo& info, const char* version) {
    char buf[256];
    SignalSafeText head(buf, sizeof(buf));
    head.Add("crash record\nsignal: ").AddDec(info.signal).Add(" (").Add(SignalName(info.signal)).Add(")\n");
    if (!WriteAll(fd, head.Text(), head.Length())) return false;
    Line(fd, "code: ", static_cast<uint64_t>(info.code), false);
    Line(fd, "fault address: ", reinterpret_cast<uintptr_t>(info.faultAddress), true);
    Line(fd, "process: ", static_cast<uint64_t>(::getpid()), false);
    Line(fd, "thread: ", static_cast<uint64_t>(info.threadId), false);
    WriteText(fd, "version: ");
    WriteText(fd, version ? version : "");
    WriteText(fd, "\n");
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Seconds and nanoseconds both become milliseconds: 5 s and 250000000 ns give 5000 + 250 =
    // 5250.
    Line(fd, "time (ms since 1970 UTC): ",
         static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000, false);
    Registers(fd, info);

    WriteText(fd, "return addresses:\n");
    void* frames[kMaxFrames];
    // The walk starts in this function, so the first addresses belong to the record writer and its
    // callers, ahead of the crashed code's.
    int n = backtrace(frames, kMaxFrames);
    for (int i = 0; i < n; ++i) Line(fd, " ", reinterpret_cast<uintptr_t>(frames[i]), true);

    uint64_t sp = StackPointer(info);
    WriteText(fd, "stack memory:\n");
    if (sp) {
        const auto* p = reinterpret_cast<const uint64_t*>(sp);
        // Two words go on a line: 1024 / 8 = 128 words make 64 lines of 16 bytes. The stack grows
        // down, so reading upward goes from the innermost frame toward its callers.
        for (size_t i = 0; i < kStackWindow / sizeof(uint64_t); i += 2) {
            char line[96];
            SignalSafeText t(line, sizeof(line));
            t.Add(" 0x")
                .AddHex(sp + i * sizeof(uint64_t))
                .Add(": 0x")
                .AddHex(RawWord(p + i))
                .Add(" 0x")
                .AddHex(RawWord(p + i + 1));
            t.Add("\n");
            WriteAll(fd, t.Text(), t.Length());
        }
    }
    // The memory map is what lets a reader match the raw addresses above to a program or library
    // and an offset in it.
    CopyFile(fd, "/proc/self/maps:\n", "/proc/self/maps");
    CopyFile(fd, "/proc/self/status:\n", "/proc/self/status");
    return true;
}

}  // namespace win
