// A private PulseAudio server in a temporary folder.
#include "support/PulseAudioServer.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vktest {
namespace {

constexpr char kEnv[] = "/usr/bin/env";
constexpr char kPulseAudio[] = "pulseaudio";
constexpr char kPactl[] = "pactl";
constexpr char kSocket[] = "native";
constexpr char kLogFile[] = "pulseaudio.log";
constexpr char kPactlLog[] = "pactl.out";
constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kPollStep = std::chrono::milliseconds(20);

}  // namespace

// Starts the server, then polls until it answers a client. A failed start or an expired limit
// throws nothing here and leaves ok_ unset, which is how a caller can tell.
PulseAudioServer::PulseAudioServer() : dir_("vkpulse") {
    const std::string& home = dir_.Path();
    for (const char* folder : {"run", "state", "config"}) ::mkdir(dir_.File(folder).c_str(), 0700);
    // Everything the server reads or writes stays in the folder: no user configuration, no session bus, no cookie
    // (clients of the socket need none).
    const std::vector<std::string> argv = {
        kEnv,
        "HOME=" + home,
        "XDG_RUNTIME_DIR=" + dir_.File("run"),
        "XDG_CONFIG_HOME=" + dir_.File("config"),
        "PULSE_RUNTIME_PATH=" + dir_.File("run"),
        "PULSE_STATE_PATH=" + dir_.File("state"),
        "DBUS_SESSION_BUS_ADDRESS=disabled:",
        kPulseAudio,
        "-n",
        "--daemonize=no",
        "--use-pid-file=no",
        "--exit-idle-time=-1",
        "--disallow-exit=no",
        "--log-target=stderr",
        "--log-level=notice",
        "-L",
        "module-native-protocol-unix auth-anonymous=1 socket=" + dir_.File(kSocket),
    };
    if (!server_.Start(argv, dir_.File(kLogFile))) return;
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        struct stat info {};
        // The socket file can exist before the server answers, so `pactl info` must succeed too.
        // The cheap stat comes first and spares a process launch while there is no socket.
        if (::stat(dir_.File(kSocket).c_str(), &info) == 0 && Pactl({"info"}, nullptr) == 0) {
            ok_ = true;
            return;
        }
        std::this_thread::sleep_for(kPollStep);
    }
}

// This body runs before the members are destroyed, so the server is stopped while its folder
// object still exists.
PulseAudioServer::~PulseAudioServer() {
    if (server_.Running()) server_.Stop(SIGTERM);
}

std::string PulseAudioServer::Address() const { return "unix:" + dir_.File(kSocket); }

// The output is copied even when the command fails. Calls on one object share the output file, so
// they must not overlap.
int PulseAudioServer::Pactl(const std::vector<std::string>& arguments, std::string* output) const {
    std::vector<std::string> argv = {kPactl, "-s", Address()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::remove(dir_.File(kPactlLog).c_str());  // the output is appended to: each command's starts afresh
    const int code = ChildProcess::Run(argv, dir_.File(kPactlLog), 10'000);
    if (output != nullptr) *output = dir_.Read(kPactlLog);
    return code;
}

// pactl prints the new module's index and atoi stops at the line end, so "23\n" gives 23. A failed
// command or empty output gives -1.
int PulseAudioServer::LoadModule(const std::string& module, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"load-module", module};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string output;
    if (Pactl(command, &output) != 0 || output.empty()) return -1;
    return std::atoi(output.c_str());
}

bool PulseAudioServer::UnloadModule(int index) { return Command({"unload-module", std::to_string(index)}); }

bool PulseAudioServer::Command(const std::vector<std::string>& arguments) { return Pactl(arguments, nullptr) == 0; }

// pactl joins the arguments with spaces into one string for the module, so neither name nor
// description may contain a space.
int PulseAudioServer::AddNullSink(const std::string& name, const std::string& description) {
    return LoadModule("module-null-sink", {"sink_name=" + name, "sink_properties=device.description=" + description});
}

int PulseAudioServer::AddSineSource(const std::string& name, int frequency, int rate) {
    return LoadModule("module-sine-source", {"source_name=" + name, "frequency=" + std::to_string(frequency),
                                             "rate=" + std::to_string(rate)});
}

// Chains three modules: for "mic", a sine plays into the null sink "mic-air", and that sink's
// monitor is remapped as the source "mic". The index returned is the remap module's; unloading it
// leaves the sink and the sine loaded.
int PulseAudioServer::AddToneMicrophone(const std::string& name, int frequency) {
    const std::string air = name + "-air";
    if (AddNullSink(air, air) < 0) return -1;
    // A stream on the default sink follows the default when it changes: the sine's sink must not be it.
    std::string defaultSink;
    // The output ends in a newline, so the name is matched as a prefix, which also refuses a
    // default such as "mic-air2" for "mic-air". On a server without other sinks the new one
    // becomes the default and this fails, so another sink has to be added first.
    if (Pactl({"get-default-sink"}, &defaultSink) != 0 || defaultSink.rfind(air, 0) == 0) return -1;
    if (LoadModule("module-sine", {"sink=" + air, "frequency=" + std::to_string(frequency)}) < 0) return -1;
    return LoadModule("module-remap-source", {"master=" + air + ".monitor", "source_name=" + name,
                                              "source_properties=device.description=" + name});
}

std::string PulseAudioServer::Log() const { return dir_.Read(kLogFile); }

}  // namespace vktest
