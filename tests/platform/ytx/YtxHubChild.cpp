// A child process of the voice-meeting hub server tests: drives the SDK's C API (its own client) and answers the
// reports it got. Run with VKLIVE_HUB set, so its hub is at the test's hub server.
//
// Commands: login <account> | enter <room> | send <room> <content> <userData> <extra> | join <meeting> |
// exit <meeting> | members <meeting> | got <state|chat|meeting> <n> | count <kind>. A word "-" stands for an empty
// text. Each call answers its report ("refused <code>" when the call returned non-zero): login the reason of the
// connection it ended in, enter, send and join their reason, exit the meeting it left, members
// "<reason>:<member>,<member>...". "got" answers the next n reports of a kind, joined with " | ": a connection state
// "<code>:<reason>", a chat-room message "<sender>:<room>:<content>:<userData>:<extra>", a meeting message
// "<type>:<member>:<meeting>:<note>". "count" answers how many reports of a kind arrived. "sound <server address>"
// makes the process's sound server the one at that address; "mute <0|1>" and "volume <n>" answer the SDK's result;
// "capturing" answers 1 while the microphone is captured; "heard" the members heard now.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "audio/SoundServer.h"
#include "support/ChildCommands.h"
#include "support/PollUntil.h"
#include "ytx/YtxApi.h"
#include "ytx/YtxHub.h"

namespace {

using vktest::ChildCommands;

constexpr uint64_t kWaitMs = 15'000;  // below the test's wait for an answer
constexpr char kEmptyWord[] = "-";

// Every report, as a line, by kind; each kind is taken in order.
class Reports {
public:
    void Note(const std::string& kind, std::string line) {
        std::lock_guard<std::mutex> lock(mutex_);
        kinds_[kind].push_back(std::move(line));
    }
    // The next `n` reports of the kind (waiting for them; those there are at the limit).
    std::vector<std::string> Next(const std::string& kind, size_t n) {
        std::vector<std::string> out;
        vktest::PollUntil(
            [&] {
                std::lock_guard<std::mutex> lock(mutex_);
                return kinds_[kind].size() >= taken_[kind] + n;
            },
            kWaitMs);
        std::lock_guard<std::mutex> lock(mutex_);
        const std::vector<std::string>& all = kinds_[kind];
        size_t& taken = taken_[kind];
        for (; taken < all.size() && out.size() < n; ++taken) {
            out.push_back(all[taken]);
        }
        return out;
    }
    size_t Count(const std::string& kind) {
        std::lock_guard<std::mutex> lock(mutex_);
        return kinds_[kind].size();
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> kinds_;
    std::map<std::string, size_t> taken_;
};
Reports g_reports;

std::string Text(const char* s) { return s != nullptr ? s : "<null>"; }
std::string Word(const std::string& word) { return word == kEmptyWord ? "" : word; }

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += (out.empty() ? "" : " | ") + line;
    }
    return out;
}

void OnConnect(ECConnectState s) { g_reports.Note("state", std::to_string(s.code) + ":" + std::to_string(s.reason)); }
void OnLogOut(int reason) { g_reports.Note("logout", std::to_string(reason)); }
void OnSend(unsigned int, int reason, const char*) { g_reports.Note("send", std::to_string(reason)); }
void OnEnter(unsigned int, int reason, const char*) { g_reports.Note("enter", std::to_string(reason)); }
void OnExitRoom(unsigned int, int reason, const char*) { g_reports.Note("leave", std::to_string(reason)); }
void OnChat(const ECChatroomMsg* m) {
    g_reports.Note("chat", Text(m->sender) + ":" + Text(m->roomId) + ":" + Text(m->content) + ":" + Text(m->userData) +
                               ":" + Text(m->senderExtra));
}
void OnMeetingMessage(const ECVoiceMeetingMsg* m) {
    g_reports.Note("meeting",
                   std::to_string(m->type) + ":" + Text(m->member) + ":" + Text(m->meetingId) + ":" + Text(m->note));
}
void OnJoin(int reason, const char*) { g_reports.Note("join", std::to_string(reason)); }
void OnMembers(unsigned int, int reason, const char*, int count, const ECMeetingMemberInfo* members) {
    std::string line = std::to_string(reason) + ":";
    for (int i = 0; i < count; ++i) {
        line += (i == 0 ? "" : ",") + Text(members[i].member);
    }
    g_reports.Note("members", line);
}
void OnExitMeeting(const char* meeting) { g_reports.Note("exit", Text(meeting)); }

const ECGeneralCallbacks kGeneral{OnConnect, OnLogOut};
const ECChatRoomCallbacks kChatRoom{OnSend, OnEnter, OnExitRoom, OnChat};
const ECMeetingCallbacks kMeeting{OnMeetingMessage, OnJoin, OnMembers, OnExitMeeting};

// Makes a call and answers the last of the `reports` reports of `kind` it gives, or its refusal.
template <typename Call>
std::string Reported(const std::string& kind, Call call, size_t reports = 1) {
    if (const int refused = call(); refused != 0) {
        return "refused " + std::to_string(refused);
    }
    const std::vector<std::string> got = g_reports.Next(kind, reports);
    return got.size() == reports ? got.back() : "no report";
}

}  // namespace

int main() {
    SetGeneralCallBackFuction(&kGeneral);
    SetChatRoomCallBackFuction(&kChatRoom);
    SetMeetingCallBackFuction(&kMeeting);
    if (ECSDK_Initialize() != 0) {
        std::fprintf(stderr, "the SDK did not initialise\n");
        return 1;
    }
    ChildCommands commands;
    commands.Add("login", [](const std::vector<std::string>& a) {
        const std::string account = a.at(0);
        const ECLoginInfo info{1, account.c_str(), "", "KEY", "TOKEN", "", ""};
        // Connecting, then where the login ended.
        const std::string state = Reported(
            "state", [&] { return Login(&info); }, 2);
        return state.substr(state.find(':') + 1);
    });
    commands.Add("enter", [](const std::vector<std::string>& a) {
        return Reported("enter", [&] {
            unsigned int key = 0;
            return ytx_EnterChatroom(&key, a.at(0).c_str(), "nick", "", "", 0);
        });
    });
    commands.Add("send", [](const std::vector<std::string>& a) {
        const std::string content = Word(a.at(1));
        const std::string userData = Word(a.at(2));
        const std::string extra = Word(a.at(3));
        return Reported("send", [&] {
            unsigned int key = 0;
            return ytx_SendChatRoomMessage(&key, 1, content.c_str(), a.at(0).c_str(), userData.c_str(), 0,
                                           extra.c_str());
        });
    });
    commands.Add("join", [](const std::vector<std::string>& a) {
        return Reported("join", [&] { return JoinMeeting(1, a.at(0).c_str(), ""); });
    });
    commands.Add("exit", [](const std::vector<std::string>& a) {
        return Reported("exit", [&] { return ExitMeeting(a.at(0).c_str()); });
    });
    commands.Add("members", [](const std::vector<std::string>& a) {
        return Reported("members", [&] {
            unsigned int key = 0;
            return QueryMeetingMembers(&key, 1, a.at(0).c_str());
        });
    });
    commands.Add("got", [](const std::vector<std::string>& a) {
        return Joined(g_reports.Next(a.at(0), static_cast<size_t>(ChildCommands::Number(a, 1))));
    });
    commands.Add("count", [](const std::vector<std::string>& a) { return std::to_string(g_reports.Count(a.at(0))); });
    commands.Add("sound", [](const std::vector<std::string>& a) {
        audio::test::UseSoundServer(a.at(0));
        return std::string("ok");
    });
    commands.Add("mute", [](const std::vector<std::string>& a) {
        return std::to_string(SetMute(static_cast<int>(ChildCommands::Number(a, 0))));
    });
    commands.Add("volume", [](const std::vector<std::string>& a) {
        return std::to_string(SetSpeakerVolume(static_cast<unsigned int>(ChildCommands::Number(a, 0))));
    });
    commands.Add("capturing", [](const std::vector<std::string>&) {
        return std::string(ytx::YtxHub::Instance().Client().Voice().Capturing() ? "1" : "0");
    });
    commands.Add("heard", [](const std::vector<std::string>&) {
        std::string text;
        for (const std::string& member : ytx::YtxHub::Instance().Client().Voice().Heard().sources) text += member + " ";
        return text;
    });
    const int code = commands.Run();
    // Ends at once: the SDK's threads may still run, and nothing of the process needs tearing down.
    std::fflush(nullptr);
    std::_Exit(code);
}
