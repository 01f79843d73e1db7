// A child process of the IM hub server tests: drives the TIM* C API (its own client) and a peer of its hub, and
// answers what they saw. Run with VKLIVE_HUB set, so its hub is at the test's hub server.
//
// Commands: login <id> <signature> | join <group> | quit <group> | send <group> <text> | send-user <id> <text> |
// messages <n> | skip-to <line> | network <n> | kicked | members <group> | peer-login <id> <signature> |
// peer-join <group> | peer-send <group> <text> | peer-messages <n> | peer-kicked. A message reads "<sender>:<text>", a
// group tip "tips:<type>:<group>:<count>", a network status its number (0 connected, 1 disconnected).
#include <jansson.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "im/ImHub.h"
#include "im/ImPeer.h"
#include "im/TimApi.h"
#include "support/ChildCommands.h"
#include "support/PollUntil.h"

namespace {

using vktest::ChildCommands;

constexpr int kNoAnswer = -1;
constexpr uint64_t kWaitMs = 15'000;  // below the test's wait for an answer

// What the client and the peer received, as lines, and the client's completions and kicks.
struct Seen {
    std::mutex mutex;
    std::deque<std::string> messages;
    std::vector<std::string> network;
    std::optional<int> completion;
    std::atomic<int> kicked{0};
};
Seen g_seen;

std::string Text(const json_t* object, const char* key) {
    const char* text = json_string_value(json_object_get(object, key));
    return text != nullptr ? text : "";
}

// Each message of a batch (a JSON array text) as a line.
std::vector<std::string> Lines(const std::string& batch) {
    std::vector<std::string> out;
    json_t* root = json_loads(batch.c_str(), 0, nullptr);
    size_t i = 0;
    json_t* message = nullptr;
    json_array_foreach(root, i, message) {
        const json_t* elem = json_array_get(json_object_get(message, "message_elem_array"), 0);
        if (json_integer_value(json_object_get(elem, "elem_type")) == kTimElemGroupTips) {
            out.push_back(
                "tips:" + std::to_string(json_integer_value(json_object_get(elem, "group_tips_elem_tip_type"))) + ":" +
                Text(elem, "group_tips_elem_group_id") + ":" +
                std::to_string(json_integer_value(json_object_get(elem, "group_tips_elem_member_num"))));
        } else {
            out.push_back(Text(message, "message_sender") + ":" + Text(elem, "text_elem_content"));
        }
    }
    json_decref(root);
    return out;
}

void OnMessages(const char* batch, const void*) {
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    for (std::string& line : Lines(batch)) {
        g_seen.messages.push_back(std::move(line));
    }
}

void OnKicked(const void*) { ++g_seen.kicked; }

void OnNetwork(int32_t status, int32_t, const char*, const void*) {
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    g_seen.network.push_back(std::to_string(status));
}

void OnComplete(int32_t code, const char*, const char*, const void*) {
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    g_seen.completion = code;
}

// Runs a call and waits for its completion: its code, or the call's refusal.
template <typename Call>
std::string Complete(Call call) {
    {
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        g_seen.completion.reset();
    }
    if (const int refused = call(); refused != 0) {
        return "refused " + std::to_string(refused);
    }
    int code = kNoAnswer;
    vktest::PollUntil(
        [&] {
            std::lock_guard<std::mutex> lock(g_seen.mutex);
            code = g_seen.completion.value_or(kNoAnswer);
            return g_seen.completion.has_value();
        },
        kWaitMs);
    return std::to_string(code);
}

std::string TextMessage(const std::string& text) {
    json_t* msg = json_pack("{s:[{s:i,s:s}]}", "message_elem_array", "elem_type", kTimElemText, "text_elem_content",
                            text.c_str());
    char* dumped = json_dumps(msg, JSON_COMPACT);
    std::string out = dumped;
    free(dumped);
    json_decref(msg);
    return out;
}

// Takes `n` lines of `inbox` (waiting for them), joined with " | ".
std::string Take(const std::function<std::vector<std::string>()>& inbox, size_t n, size_t& taken) {
    std::vector<std::string> lines;
    vktest::PollUntil(
        [&] {
            lines = inbox();
            return lines.size() >= taken + n;
        },
        kWaitMs);
    std::string out;
    for (size_t i = taken; i < lines.size() && i < taken + n; ++i) {
        out += (out.empty() ? "" : " | ") + lines[i];
    }
    taken = std::min(lines.size(), taken + n);
    return out;
}

}  // namespace

int main() {
    im::ImHub& hub = im::ImHub::Instance();
    std::shared_ptr<im::ImPeer> peer = hub.AddPeer();
    size_t clientTaken = 0;
    size_t peerTaken = 0;
    ChildCommands commands;
    commands.Add("login", [](const std::vector<std::string>& a) {
        if (!im::ImHub::Instance().SelfInitialised()) {
            TIMInit(1400000001, "{}");
            TIMSetKickedOfflineCallback(OnKicked, nullptr);
            TIMSetNetworkStatusListenerCallback(OnNetwork, nullptr);
            TIMAddRecvNewMsgCallback(OnMessages, nullptr);
        }
        const std::string signature = a.size() > 1 ? a[1] : std::string();
        return Complete([&] { return TIMLogin(a.at(0).c_str(), signature.c_str(), OnComplete, nullptr); });
    });
    commands.Add("join", [](const std::vector<std::string>& a) {
        return Complete([&] { return TIMGroupJoin(a.at(0).c_str(), "", OnComplete, nullptr); });
    });
    commands.Add("quit", [](const std::vector<std::string>& a) {
        return Complete([&] { return TIMGroupQuit(a.at(0).c_str(), OnComplete, nullptr); });
    });
    commands.Add("send", [](const std::vector<std::string>& a) {
        const std::string msg = TextMessage(a.at(1));
        return Complete(
            [&] { return TIMMsgSendNewMsg(a.at(0).c_str(), kTimConvGroup, msg.c_str(), OnComplete, nullptr); });
    });
    commands.Add("send-user", [](const std::vector<std::string>& a) {
        const std::string msg = TextMessage(a.at(1));
        return Complete(
            [&] { return TIMMsgSendNewMsg(a.at(0).c_str(), kTimConvC2C, msg.c_str(), OnComplete, nullptr); });
    });
    commands.Add("messages", [&](const std::vector<std::string>& a) {
        auto inbox = [] {
            std::lock_guard<std::mutex> lock(g_seen.mutex);
            return std::vector<std::string>(g_seen.messages.begin(), g_seen.messages.end());
        };
        return Take(inbox, static_cast<size_t>(ChildCommands::Number(a, 0)), clientTaken);
    });
    commands.Add("skip-to", [&](const std::vector<std::string>& a) {
        // Messages before the one asked for are passed over.
        std::string found;
        vktest::PollUntil(
            [&] {
                std::lock_guard<std::mutex> lock(g_seen.mutex);
                while (clientTaken < g_seen.messages.size()) {
                    if (g_seen.messages[clientTaken++] == a.at(0)) {
                        found = a.at(0);
                        return true;
                    }
                }
                return false;
            },
            kWaitMs);
        return found.empty() ? std::string("none") : found;
    });
    commands.Add("network", [](const std::vector<std::string>& a) {
        const size_t n = static_cast<size_t>(ChildCommands::Number(a, 0));
        std::string out;
        vktest::PollUntil(
            [&] {
                std::lock_guard<std::mutex> lock(g_seen.mutex);
                out.clear();
                for (const std::string& status : g_seen.network) out += (out.empty() ? "" : " | ") + status;
                return g_seen.network.size() >= n;
            },
            kWaitMs);
        return out;
    });
    commands.Add("kicked", [](const std::vector<std::string>&) {
        vktest::PollUntil([] { return g_seen.kicked > 0; }, kWaitMs);
        return std::to_string(g_seen.kicked.load());
    });
    commands.Add("members", [&](const std::vector<std::string>& a) {
        std::string out;
        for (const std::string& member : hub.GroupMembers(a.at(0))) {
            out += (out.empty() ? "" : ",") + member;
        }
        return out;
    });
    commands.Add("peer-login", [&](const std::vector<std::string>& a) {
        return std::to_string(peer->Login(a.at(0), a.size() > 1 ? a[1] : std::string()));
    });
    commands.Add("peer-send", [&](const std::vector<std::string>& a) {
        return std::to_string(peer->SendText(kTimConvGroup, a.at(0), a.at(1)));
    });
    commands.Add("peer-kicked", [&](const std::vector<std::string>&) { return std::to_string(peer->KickedNotices()); });
    commands.Add("peer-join", [&](const std::vector<std::string>& a) { return std::to_string(peer->Join(a.at(0))); });
    commands.Add("peer-messages", [&](const std::vector<std::string>& a) {
        auto inbox = [&] {
            std::vector<std::string> lines;
            for (const std::string& message : peer->Received()) {
                for (std::string& line : Lines("[" + message + "]")) {
                    lines.push_back(std::move(line));
                }
            }
            return lines;
        };
        return Take(inbox, static_cast<size_t>(ChildCommands::Number(a, 0)), peerTaken);
    });
    const int code = commands.Run();
    // Ends at once: the SDK's threads may still run, and nothing of the process needs tearing down.
    std::fflush(nullptr);
    std::_Exit(code);
}
