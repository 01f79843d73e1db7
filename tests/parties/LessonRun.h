// A whole lesson across processes, for the scenario tests: the platform server (a copy of the demo route file, edited
// for the road and the case), the hub server, nginx, and the two party programs (`anchor`, `viewer`), each with its
// own program, work and documents folders, and its own machine's sound: a private PulseAudio server whose default sink
// (the party's speakers) is a null sink, recorded from the party's start so a check can tell what the party played,
// and whose default source is a microphone hearing a tone of the party's own (MachineToneHz). The party's synthetic
// tone microphone (440 Hz), which the media library adds, stays its live microphone; the voice-meeting SDK, which
// takes the machine's default microphone, hears the machine's.
// Steps go to a party one line at a time and each waits for its answer
// ("ok STEP" or "fail STEP why") within a limit; the whole run has a limit too. Everything it started ends with it, by
// process id.
//
// The lesson's steps come in phases, ordered by number; a test file adds the phases of its own flows with a
// `LessonPhaseRegistrar` (the base phases: 100 log in, enter, on air, watch; 200 chat; 900 end and quit).
// Roads select the media road through the route file: `LessonRoadRegistrar` adds one ("core" is built in).
//
// Threads: the test's thread only.
#pragma once

#include <json/json.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/HubServerProcess.h"
#include "support/PulseAudioServer.h"
#include "support/RtmpServer.h"
#include "support/TempDir.h"
#include "support/sound/SinkRecording.h"

namespace vktest {

// One step of the lesson: the party ("anchor" or "viewer"), the step line, its limit.
struct LessonStep {
    std::string party;
    std::string line;
    int limitMs = 20000;
};

class LessonRun;
// A phase: steps, or a check the test makes between steps (ffprobe on the anchor's stream), given the run.
struct LessonPhase {
    int order = 0;
    std::string name;
    std::vector<LessonStep> steps;
    // Runs after the steps; answers an empty text when the check held, else why not.
    std::function<std::string(LessonRun& run)> after;
};
std::vector<LessonPhase>& LessonPhases();
struct LessonPhaseRegistrar {
    explicit LessonPhaseRegistrar(LessonPhase phase) { LessonPhases().push_back(std::move(phase)); }
};
// The phases in their order.
std::vector<LessonPhase> OrderedLessonPhases();

// A road: its name, its changes to the demo route file and the platform server's arguments that select it.
struct LessonRoad {
    std::string name;
    std::function<void(Json::Value& routes)> select;
    std::vector<std::string> platformArgs;
};
inline void PrintTo(const LessonRoad& road, std::ostream* out) { *out << road.name; }
std::vector<LessonRoad>& LessonRoads();
struct LessonRoadRegistrar {
    explicit LessonRoadRegistrar(LessonRoad road) { LessonRoads().push_back(std::move(road)); }
};

// How a party starts: the program ("anchor" or "viewer"; empty: by the party's name), the account it logs in with
// (empty: the program's own), whether its windows show on the X display, whether they also publish their controls and
// texts there for a driver in another process (VKLIVE_UI_TEST; with x11 only), and more environment.
struct PartyLaunch {
    std::string program;
    std::string account;
    bool x11 = false;
    bool publish = false;
    std::vector<std::string> environment;
};

class LessonRun {
public:
    // Each step's usual limit, and the whole lesson's.
    static constexpr int kStepLimitMs = 20000;
    // Going on air runs the pre-live speed test, whose upload takes a fixed 10 s window before the start is offered.
    static constexpr int kOnAirLimitMs = 30000;
    static constexpr int kLessonLimitMs = 240000;
    // The demo room's stream on nginx.
    static constexpr char kStream[] = "demo-40001";

    // A run whose steps all end within `limitMs` (a benchmark's run outlasts a lesson).
    explicit LessonRun(int limitMs = kLessonLimitMs);
    ~LessonRun();

    // Starts nginx, the platform server with the demo route file changed by `editRoutes` and the extra arguments, and
    // the hub server; false (Error() says why) when one does not start.
    bool StartServers(const std::function<void(Json::Value& routes)>& editRoutes,
                      const std::vector<std::string>& platformArgs = {});
    // Makes the party's folders and config and starts it; false when it does not start. The party named "anchor"
    // runs the anchor's program, any other the viewer's.
    bool StartParty(const std::string& name);
    bool StartParty(const std::string& name, const PartyLaunch& launch);
    // The process id of a party (0 for none), and of the hub server.
    pid_t PartyPid(const std::string& name) const;
    pid_t HubPid() { return hub_.Process().Pid(); }
    // Sends a step and waits (at most limitMs, and never past the lesson's limit) for its answer line; the line, or
    // a text starting "no answer" on expiry.
    std::string Ask(const std::string& party, const std::string& line, int limitMs = kStepLimitMs);
    // Ask in two halves, so that steps run in several parties at once: Send writes the step (false when the party
    // no longer reads its steps), Await waits for the party's next answer as Ask does.
    bool Send(const std::string& party, const std::string& line);
    std::string Await(const std::string& party, const std::string& step, int limitMs = kStepLimitMs);
    // Runs the steps in order; stops at the first one not answered "ok STEP" (Error() says which and why).
    bool Run(const std::vector<LessonStep>& steps);
    // Runs the phases in order, each phase's check after its steps.
    bool RunPhases(const std::vector<LessonPhase>& phases);

    // Waits for a party to end (after its quit step); its exit code, or -1.
    int WaitParty(const std::string& name, int limitMs = kStepLimitMs);
    // Ends the servers as their operator does (SIGTERM) and answers each one's exit code by name.
    std::map<std::string, int> StopServers();
    // Ends one party, by id (SIGKILL), and waits for it; false when there is no such party.
    bool EndParty(const std::string& name);
    // Ends every process the run started that still runs, by id (SIGKILL), and waits for it; answers their ids.
    std::vector<pid_t> EndAll();
    // The ids of every process the run started (parties and servers), running or not.
    std::vector<pid_t> StartedPids() const { return started_; }

    // ffprobe on the anchor's stream: the codec names it reads ("aac", "h264"), waiting at most limitMs for both.
    std::vector<std::string> ProbeStream(int limitMs);
    // Waits (at most limitMs, and never past the lesson's limit) until the party's speakers play a tone of
    // `frequency`: the last half second holds it at kHeardDb or more and the zero crossings of what sounds in it give
    // that frequency within 2 %. Answers an empty text then, else what the speakers played.
    std::string Hears(const std::string& party, double frequency, int limitMs = kStepLimitMs);
    // A tone's least level to count as heard, in dB of full scale: the core road's speech kit suppresses a steady
    // tone as noise (about 32 dB under the microphone's -15 dBFS), and it still counts.
    static constexpr double kHeardDb = -60;
    // The tone the machine's default microphone of a party hears.
    static int MachineToneHz(const std::string& party) { return party == "anchor" ? 660 : 880; }

    RtmpServer& Nginx() { return *nginx_; }
    // The hub server of the run (its address, and the platform's signatures for a test that plays a party there).
    HubServerProcess& Hub() { return hub_; }
    const std::string& Error() const { return error_; }
    // The platform server's extra arguments of this run (its road's).
    const std::vector<std::string>& PlatformArgs() const { return platformArgs_; }
    // The logs of the servers and parties, for failure messages (the tail of each).
    std::string Logs() const;
    int LeftMs() const;

private:
    struct Party {
        ChildProcess process;
        std::string dir;
        std::string out;
        std::string err;
        size_t answered = 0;
        std::unique_ptr<PulseAudioServer> machine;
        std::unique_ptr<SinkRecording> speakers;
    };
    // `programName`: the party program's file name, under which the client finds its web extension.
    bool MakeProgramFolder(const std::string& name, const std::string& programName, const std::string& dir);

    TempDir tmp_{"lesson"};
    std::unique_ptr<RtmpServer> nginx_;
    ChildProcess platform_;
    HubServerProcess hub_;
    std::map<std::string, std::unique_ptr<Party>> parties_;
    std::vector<pid_t> started_;
    std::string httpsPort_;
    std::string caFile_;
    std::vector<std::string> platformArgs_;
    std::string error_;
    int limitMs_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace vktest
