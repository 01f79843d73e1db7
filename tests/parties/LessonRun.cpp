// The lesson's processes and its step driver.
#include "parties/LessonRun.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/PollUntil.h"
#include "support/RouteFile.h"
#include "support/SourcePaths.h"
#include "support/ToneFrequency.h"
#include "support/x11/XvfbDisplay.h"

namespace vktest {

namespace {

namespace fs = std::filesystem;

constexpr int kServerStartMs = 60000;  // a sanitised server's start on a loaded machine
constexpr char kSpeakers[] = "speakers";
constexpr char kMicrophone[] = "microphone";
// The stretch of the recording that Hears judges, taken afresh from the end of the recording at
// each poll.
constexpr int kToneWindowMs = 500;

// The programs of the run, in the build folder.
std::string BuildProgram(const std::string& relative) { return vktest::BuildRoot() + "/" + relative; }

// The build's programs folder entries a client's program folder does not link (the program is the party itself).
bool SkippedInProgramFolder(const std::string& name) {
    // "config" and "log" are left out because MakeProgramFolder has already made real folders of
    // those names in the party's folder, and a link of the same name would fail there.
    static const char* const kSkipped[] = {"vklive", "config", "log", "platform_server", "hub_server", "ui_driver"};
    for (const char* skipped : kSkipped) {
        if (name == skipped) return true;
    }
    // The suffix has 10 characters, so the size test keeps `size() - 10` from wrapping on shorter
    // names. A name that is the bare suffix is not skipped.
    return name.size() > 10 && name.compare(name.size() - 10, 10, "_hub_child") == 0;
}

// A file that does not exist or cannot be opened reads as empty text. The polls below rely on
// this, as they may look at a log or an answer file before anything is in it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of the first line "KEY=value" of `text`.
std::string LineValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // `rfind` with position 0 matches only at the start of the line. With the key
        // "https_port", the line "https_port=8443" gives "8443", while a line with text before the
        // key is passed over.
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

// Whether the child `pid` has ended, leaving it to be reaped (its exit code stays for Wait).
bool Ended(pid_t pid) {
    // No process counts as ended, and the test keeps a zero or negative id away from waitid.
    if (pid <= 0) return true;
    siginfo_t info{};
    // With WNOHANG waitid also returns 0 when the child still runs, leaving `si_pid` at 0, so the
    // id has to be compared too. WNOWAIT is what keeps the child reapable.
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Walks back over lines + 1 newlines, since the first one found is normally the one closing the
// text. For "a\nb\nc\n" and 2 lines it stops at positions 5, 3 and 1, and returns "b\nc\n". A text
// without a closing newline gives one line more.
std::string Tail(const std::string& text, size_t lines) {
    size_t at = text.size();
    for (size_t n = 0; n <= lines; ++n) {
        // Covers an empty text and a newline at the very start; `at - 1` would wrap around
        // otherwise.
        if (at == 0) return text;
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos) return text;
    }
    return text.substr(at + 1);
}

}  // namespace

// The registrars are namespace-scope objects that run before main, in an order that is not fixed
// between source files. Creating the list at the first call makes it ready for whichever comes
// first, and since it is never deleted, it outlasts every static destructor.
std::vector<LessonPhase>& LessonPhases() {
    static auto* phases = new std::vector<LessonPhase>;
    return *phases;
}

std::vector<LessonPhase> OrderedLessonPhases() {
    // Sorts a copy, so the registry keeps its registration order.
    std::vector<LessonPhase> phases = LessonPhases();
    // Stable, so phases with the same number stay in the order they were registered. The numbers
    // may have gaps: 100, 110, 200 and 900 simply run in that sequence.
    std::stable_sort(phases.begin(), phases.end(),
                     [](const LessonPhase& a, const LessonPhase& b) { return a.order < b.order; });
    return phases;
}

// Created at the first call for the same reason as the phase list: roads are registered during
// static initialisation.
std::vector<LessonRoad>& LessonRoads() {
    static auto* roads = new std::vector<LessonRoad>;
    return *roads;
}

// The limit counts from construction, where `start_` takes the time, so starting the servers and
// parties uses up part of it.
LessonRun::LessonRun(int limitMs) : limitMs_(limitMs) {}

// A test that returns early on a failed assertion still leaves no running process behind.
LessonRun::~LessonRun() { EndAll(); }

// Never negative: with a limit of 240000 ms and 241000 ms spent it answers 0. Callers cast the
// result to an unsigned wait, where -1000 would become an enormous one.
int LessonRun::LeftMs() const {
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    return static_cast<int>(std::max<int64_t>(limitMs_ - spent, 0));
}

// Must succeed before any StartParty: the config of a party needs nginx's port and the HTTPS port
// and CA file read here. nginx comes first because its port is an argument of the platform server.
// On failure the servers already started keep running until EndAll or the destructor.
bool LessonRun::StartServers(const std::function<void(Json::Value& routes)>& editRoutes,
                             const std::vector<std::string>& platformArgs) {
    nginx_ = std::make_unique<RtmpServer>();
    if (!nginx_->Ok()) {
        error_ = "nginx did not start: " + nginx_->Log();
        return false;
    }
    started_.push_back(nginx_->Pid());

    // The hub first: the platform server signs in there as the platform's IM party.
    if (!hub_.Start(BuildProgram("bin/hub_server"), tmp_.File("hub_server.log"), {}, kServerStartMs)) {
        error_ = "hub_server did not start: " + hub_.Log();
        return false;
    }
    started_.push_back(hub_.Process().Pid());

    Json::Value routes;
    std::string parseErrors;
    Json::CharReaderBuilder reader;
    std::ifstream in(DefaultRouteFile());
    if (!Json::parseFromStream(reader, in, &routes, &parseErrors)) {
        error_ = "the demo route file does not read: " + parseErrors;
        return false;
    }
    // An empty function means the demo routes are used unchanged, as a road without a `select`
    // asks for.
    if (editRoutes) editRoutes(routes);
    // The edited routes go to the run's own temporary folder, so the demo route file stays as it
    // was for other runs.
    const std::string routeFile = tmp_.Write("routes.json", Json::writeString(Json::StreamWriterBuilder(), routes));

    const std::string platformLog = tmp_.File("platform_server.log");
    std::vector<std::string> argv = {BuildProgram("bin/platform_server"), "--routes", routeFile,     "--rtmp-port",
                                     std::to_string(nginx_->Port()),      "--hub",    hub_.Address()};
    argv.insert(argv.end(), platformArgs.begin(), platformArgs.end());
    platformArgs_ = platformArgs;
    ChildProcess::Launch launch;
    launch.environment = {hub_.KeyEnvironment()};  // the platform's key, shared with the hub server alone
    if (!platform_.Start(argv, platformLog, launch)) {
        error_ = "platform_server did not start";
        return false;
    }
    started_.push_back(platform_.Pid());
    // The platform server's log doubles as its start signal: it counts as started once both the
    // port and the CA file can be read there. On expiry the whole log becomes the error text.
    if (!PollUntil(
            [&] {
                const std::string log = ReadFile(platformLog);
                httpsPort_ = LineValue(log, "https_port");
                caFile_ = LineValue(log, "ca_file");
                return !httpsPort_.empty() && !caFile_.empty();
            },
            kServerStartMs)) {
        error_ = "platform_server printed no HTTPS port and CA file: " + ReadFile(platformLog);
        return false;
    }
    return true;
}

// Fills a folder that looks to the client like its own program folder, with links instead of
// copies. It works once per party name in a run, because linking an entry that is already there
// fails.
bool LessonRun::MakeProgramFolder(const std::string& name, const std::string& programName, const std::string& dir) {
    std::error_code ec;
    // Apart from "config" and "log", these are the folders StartParty hands to the client through
    // its environment, so the two lists have to agree.
    for (const char* sub : {"config", "log", "runtime", "tmp", "xdg-config", "xdg-cache", "xdg-data", "documents"}) {
        fs::create_directories(dir + "/" + sub, ec);
        // Owner-only access is what the XDG rules demand of a runtime folder; the other folders
        // get the same.
        fs::permissions(dir + "/" + sub, fs::perms::owner_all, ec);
    }
    const fs::path bin = fs::path(vktest::BuildRoot()) / "bin";
    for (const fs::directory_entry& entry : fs::directory_iterator(bin, ec)) {
        const std::string entryName = entry.path().filename().string();
        if (SkippedInProgramFolder(entryName)) continue;
        fs::create_symlink(entry.path(), fs::path(dir) / entryName, ec);
        if (ec) {
            error_ = "cannot link " + entry.path().string() + ": " + ec.message();
            return false;
        }
    }
    // The browser's web processes find the client's web extension beside the program file, under its name.
    fs::create_directory_symlink(bin / "vklive-webext", fs::path(dir) / (programName + "-webext"), ec);
    const std::string config = dir + "/config/app.config";
    const std::string log = tmp_.File(name + "-config.log");
    // The script writes the config from this run's ports and CA file, which ties the client to
    // these servers. Its output goes to a log of its own, quoted when the exit code is not 0.
    const int written = ChildProcess::Run(
        {vktest::SourceRoot() + "/scripts/app-config", config, httpsPort_, std::to_string(nginx_->Port()), caFile_},
        log, 30000);
    if (written != 0) {
        error_ = "scripts/app-config failed for " + name + ": " + ReadFile(log);
        return false;
    }
    return true;
}

bool LessonRun::StartParty(const std::string& name) {
    PartyLaunch launch;
    launch.program = name == "anchor" ? "anchor" : "viewer";
    return StartParty(name, launch);
}

pid_t LessonRun::PartyPid(const std::string& name) const {
    auto it = parties_.find(name);
    return it == parties_.end() ? 0 : it->second->process.Pid();
}

// The sound server and its recording come up before the program, so nothing the party plays is
// missed. The party enters `parties_` only after its process has started; until then the other
// methods answer as if there were no such party.
bool LessonRun::StartParty(const std::string& name, const PartyLaunch& how) {
    XvfbDisplay* display = XvfbDisplay::Get();
    if (display == nullptr) {
        error_ = "no X display for the media library: " + XvfbDisplay::LastError();
        return false;
    }
    // Owned locally until the end, so each early return also drops the sound server and recording
    // made so far.
    auto party = std::make_unique<Party>();
    // The party's machine: its sound server, with speakers as the default sink, recorded from now on, and a microphone
    // of its own tone as the default source.
    party->machine = std::make_unique<PulseAudioServer>();
    // The steps run left to right and stop at the first failure. Each device has to exist before
    // it can be made the default, hence a sink or microphone first and its "set-default" command
    // after it.
    if (!party->machine->Ok() || party->machine->AddNullSink(kSpeakers, kSpeakers) < 0 ||
        !party->machine->Command({"set-default-sink", kSpeakers}) ||
        party->machine->AddToneMicrophone(kMicrophone, MachineToneHz(name)) < 0 ||
        !party->machine->Command({"set-default-source", kMicrophone})) {
        error_ = "the sound server of " + name + " did not start: " + party->machine->Log();
        return false;
    }
    // PulseAudio gives each sink a monitor source that carries what is played into it, so
    // recording "speakers.monitor" captures the party's sound.
    party->speakers = std::make_unique<SinkRecording>(party->machine->Address(), std::string(kSpeakers) + ".monitor");
    if (!party->speakers->Ok()) {
        error_ = "the speakers of " + name + " cannot be recorded: " + party->speakers->Error();
        return false;
    }
    party->dir = tmp_.Path() + "/" + name;
    party->out = tmp_.File(name + ".out");
    party->err = tmp_.File(name + ".err");
    const std::string program = BuildProgram("tests/" + (!how.program.empty() ? how.program
                                                         : name == "anchor"   ? "anchor"
                                                                              : "viewer"));
    if (!MakeProgramFolder(name, fs::path(program).filename().string(), party->dir)) return false;
    const std::string& d = party->dir;
    ChildProcess::Launch launch;
    // Send writes the steps to this pipe.
    launch.inputPipe = true;
    launch.environment = {"DISPLAY=" + display->Name(),
                          hub_.Environment(),
                          "VKLIVE_SYNTHETIC_DEVICES=camera,mic",
                          "VKLIVE=",
                          "XDG_RUNTIME_DIR=" + d + "/runtime",
                          "XDG_CONFIG_HOME=" + d + "/xdg-config",
                          "XDG_CACHE_HOME=" + d + "/xdg-cache",
                          "XDG_DATA_HOME=" + d + "/xdg-data",
                          "XDG_DOCUMENTS_DIR=" + d + "/documents",
                          "TMPDIR=" + d + "/tmp"};
    // The machine's sound server is the party's own: what is played goes to its default sink. The synthetic devices
    // stay the media library's defaults.
    launch.environment.push_back("VKLIVE_MACHINE_DEVICES=1");
    launch.environment.push_back("PULSE_SERVER=" + party->machine->Address());
    if (how.x11 && how.publish) launch.environment.push_back("VKLIVE_UI_TEST=1");
    launch.environment.insert(launch.environment.end(), how.environment.begin(), how.environment.end());
    // The answers on standard output, apart from what the client writes to standard error; the shell gives way to
    // the program (exec), so the id started is the party's own.
    std::vector<std::string> argv = {
        "/bin/sh", "-c", "err=\"$1\"; shift; exec \"$0\" \"$@\" 2>\"$err\"", program, party->err, "--dir", d};
    // Arguments added here reach the program through the shell's "$@". The program is $0 and the
    // error file $1, which `shift` removes, leaving for example "--dir D --account A --x11".
    if (!how.account.empty()) argv.insert(argv.end(), {"--account", how.account});
    if (how.x11) argv.push_back("--x11");
    if (!party->process.Start(argv, party->out, launch)) {
        error_ = name + " did not start";
        return false;
    }
    started_.push_back(party->process.Pid());
    // From here on Ask, Await and EndAll can find the party.
    parties_[name] = std::move(party);
    return true;
}

std::string LessonRun::Ask(const std::string& name, const std::string& line, int limitMs) {
    // Checked apart from Send, whose false could otherwise mean either an unknown party or a
    // closed pipe.
    if (parties_.find(name) == parties_.end()) return "no answer: no party " + name;
    // The step is the first word: "chat-send hello from the anchor" gives "chat-send". Without a
    // space `find` returns npos and the whole line is taken.
    const std::string step = line.substr(0, line.find(' '));
    if (!Send(name, line)) return "no answer: " + name + " no longer reads its steps";
    return Await(name, step, limitMs);
}

bool LessonRun::Send(const std::string& name, const std::string& line) {
    auto it = parties_.find(name);
    return it != parties_.end() && it->second->process.WriteInput(line + "\n");
}

// Takes the next answer not yet given out, whatever step it names; `step` serves only the failure
// text, and Run does the matching. Answers must therefore be awaited in the order their steps were
// sent.
std::string LessonRun::Await(const std::string& name, const std::string& step, int limitMs) {
    auto it = parties_.find(name);
    if (it == parties_.end()) return "no answer: no party " + name;
    Party& party = *it->second;
    const int limit = std::min(limitMs, LeftMs());
    std::string answer;
    auto answered = [&] {
        std::istringstream lines(ReadFile(party.out));
        size_t seen = 0;
        for (std::string text; std::getline(lines, text);) {
            // Other lines on the party's standard output are passed over and not counted.
            if (text.rfind("ok ", 0) != 0 && text.rfind("fail ", 0) != 0) continue;
            // The file is read from the start at every poll, so answers already given out are
            // skipped by count. With `answered` at 2, the third answer line is the one returned,
            // and the count becomes 3.
            if (++seen <= party.answered) continue;
            answer = text;
            party.answered = seen;
            return true;
        }
        return false;
    };
    // A party that ended may have answered just before: its output is read once more then.
    PollUntil([&] { return answered() || (Ended(party.process.Pid()) && (answered() || true)); },
              static_cast<uint64_t>(limit));
    // A real answer starts with "ok " or "fail ", so an empty text can only mean that none came.
    if (answer.empty()) {
        return "no answer from " + name + " to '" + step + "' within " + std::to_string(limit) + " ms" +
               (Ended(party.process.Pid()) ? " (it ended)" : "");
    }
    return answer;
}

bool LessonRun::Run(const std::vector<LessonStep>& steps) {
    for (const LessonStep& s : steps) {
        const std::string step = s.line.substr(0, s.line.find(' '));
        const auto began = std::chrono::steady_clock::now();
        const std::string answer = Ask(s.party, s.line, s.limitMs);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
        std::printf("[lesson] %s %s: %s (%lld ms)\n", s.party.c_str(), s.line.c_str(), answer.c_str(),
                    static_cast<long long>(took));
        // Shows each step as it ends, even when standard output is a buffered pipe.
        std::fflush(stdout);
        // The whole line must match: for "chat-see hello" only "ok chat-see" passes. A "fail"
        // line, a "no answer" text or an answer to another step stops the run.
        if (answer != "ok " + step) {
            error_ = s.party + " " + s.line + ": " + answer;
            return false;
        }
    }
    return true;
}

// Runs the phases as given without sorting them; OrderedLessonPhases supplies the order. The first
// failure ends the run, with the phase's name put before the reason.
bool LessonRun::RunPhases(const std::vector<LessonPhase>& phases) {
    for (const LessonPhase& phase : phases) {
        if (!Run(phase.steps)) {
            error_ = "phase " + phase.name + ": " + error_;
            return false;
        }
        // A phase may have no check, as the chat phase does.
        if (phase.after) {
            const std::string why = phase.after(*this);
            if (!why.empty()) {
                error_ = "phase " + phase.name + ": " + why;
                return false;
            }
        }
    }
    return true;
}

int LessonRun::WaitParty(const std::string& name, int limitMs) {
    auto it = parties_.find(name);
    if (it == parties_.end()) return -1;
    // The wait is cut to what is left of the lesson: 5000 ms left turns a limit of 20000 into
    // 5000. With nothing left it is still 1 ms.
    return it->second->process.Wait(static_cast<uint64_t>(std::min(limitMs, std::max(LeftMs(), 1))));
}

// A server that is no longer running is reported as -1, so one that ended early cannot pass for a
// normal exit with 0.
std::map<std::string, int> LessonRun::StopServers() {
    std::map<std::string, int> codes;
    codes["hub_server"] = hub_.Process().Running() ? hub_.Process().Stop(SIGTERM) : -1;
    codes["platform_server"] = platform_.Running() ? platform_.Stop(SIGTERM) : -1;
    codes["nginx"] = nginx_ ? nginx_->Stop() : -1;
    return codes;
}

// Also true for a party that had already ended. The party stays in the map, so Logs can still show
// its output.
bool LessonRun::EndParty(const std::string& name) {
    auto it = parties_.find(name);
    if (it == parties_.end()) return false;
    if (it->second->process.Running()) it->second->process.Stop(SIGKILL);
    return true;
}

// Parties go before the servers they talk to. Only processes still running are listed, so a caller
// can compare the result with StartedPids to learn whether any ended on its own.
std::vector<pid_t> LessonRun::EndAll() {
    std::vector<pid_t> ended;
    for (auto& [name, party] : parties_) {
        if (!party->process.Running()) continue;
        // The id is taken before the stop, while the process is known to be running.
        ended.push_back(party->process.Pid());
        party->process.Stop(SIGKILL);
    }
    if (hub_.Process().Running()) {
        ended.push_back(hub_.Process().Pid());
        hub_.Process().Stop(SIGKILL);
    }
    if (platform_.Running()) {
        ended.push_back(platform_.Pid());
        platform_.Stop(SIGKILL);
    }
    // `nginx_` is null when StartServers was never called.
    if (nginx_ && nginx_->Pid() > 0) {
        ended.push_back(nginx_->Pid());
        nginx_->Kill();
    }
    return ended;
}

std::vector<std::string> LessonRun::ProbeStream(int limitMs) {
    std::vector<std::string> codecs;
    const std::string log = tmp_.File("ffprobe.log");
    PollUntil(
        [&] {
            // Each attempt starts afresh, so the result is that of the last attempt and not a sum
            // of partial ones.
            codecs.clear();
            // Prints bare codec names, one per line. The `-rw_timeout` value is in microseconds,
            // so ffprobe gives up after 5 s without data, and the process as a whole gets 15 s.
            ChildProcess::Run({"ffprobe", "-v", "error", "-rw_timeout", "5000000", "-show_entries", "stream=codec_name",
                               "-of", "default=nw=1:nk=1", nginx_->Url(kStream)},
                              log, 15000);
            std::istringstream lines(ReadFile(log));
            for (std::string line; std::getline(lines, line);) {
                // Drops everything else in the log, such as error messages while the stream is not
                // up yet.
                if (line == "h264" || line == "aac") codecs.push_back(line);
            }
            // Sorted because the streams may be listed in either order. The comparison then wants
            // exactly one of each codec.
            std::sort(codecs.begin(), codecs.end());
            return codecs == std::vector<std::string>{"aac", "h264"};
        },
        static_cast<uint64_t>(std::min(limitMs, LeftMs())));
    return codecs;
}

std::string LessonRun::Hears(const std::string& name, double frequency, int limitMs) {
    auto it = parties_.find(name);
    if (it == parties_.end()) return "no party " + name;
    const SinkRecording& speakers = *it->second->speakers;
    // These starting values appear in the message when no full window was ever recorded.
    double level = -200;
    double heard = 0;
    const bool held = PollUntil(
        [&] {
            const std::vector<float> last = speakers.Last(kToneWindowMs);
            // Waits for a full half second, which is half of `kRate` samples, before judging the
            // sound.
            if (last.size() < static_cast<size_t>(SinkRecording::kRate * kToneWindowMs / 1000)) return false;
            level = ToneLevelDb(last, SinkRecording::kRate, frequency);
            // The frequency of what sounds: under load a player's sound may have gaps.
            heard = SoundingToneFrequency(last, SinkRecording::kRate, kHeardDb - 10);
            // Both tests are needed: the level shows that the tone is there, the frequency that it
            // is what mainly sounds. For 440 Hz the margin is 8.8 Hz, so 431.2 to 448.8 passes,
            // while the machine microphones' 660 and 880 Hz do not.
            return level >= kHeardDb && std::abs(heard - frequency) <= frequency * 0.02;
        },
        static_cast<uint64_t>(std::min(limitMs, LeftMs())));
    if (held) return {};
    char why[160];
    // A message longer than the buffer is cut off, not overrun.
    std::snprintf(why, sizeof why, "the speakers of %s played no %.0f Hz tone (%.1f dB of it; zero crossings: %.1f Hz)",
                  name.c_str(), frequency, level, heard);
    return why;
}

// Reads the files in the temporary folder, so it also works after the processes have ended. The
// two server file names must match those used in StartServers; a log not written yet shows as a
// heading with nothing under it.
std::string LessonRun::Logs() const {
    std::string text;
    for (const auto& [name, party] : parties_) {
        text += "--- " + name + " (answers)\n" + Tail(ReadFile(party->out), 10);
        text += "--- " + name + " (log)\n" + Tail(ReadFile(party->err), 30);
    }
    text += "--- platform_server\n" + Tail(ReadFile(tmp_.File("platform_server.log")), 20);
    text += "--- hub_server\n" + Tail(ReadFile(tmp_.File("hub_server.log")), 10);
    if (nginx_) text += "--- nginx\n" + Tail(nginx_->Log(), 10);
    return text;
}

}  // namespace vktest
