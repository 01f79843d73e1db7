// A test double of the chat-room service module: counts location fetches and records the IM layer's group reports
// and tips (which arrive on IM threads) as "report:<type>:<group>:<data>" and "tips:<group>:<type>:<count>".
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Module/ModuleSingleton.h"
#include "Service/ChatRoom/IChatRoom.h"

class FakeChatRoom : public ModuleSingleton<FakeChatRoom, IChatRoom> {
public:
    void FetchCurrentLocation() override { ++fetchLocationCalls; }
    void onGroupReportMessage(int reportType, const char* groupId, const char* data) override {
        Record("report:" + std::to_string(reportType) + ":" + Text(groupId) + ":" + Text(data));
    }
    void onGroupTipsMessage(const char* groupId, int evtType, int count) override {
        Record("tips:" + Text(groupId) + ":" + std::to_string(evtType) + ":" + std::to_string(count));
    }

    std::vector<std::string> Notices() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return notices_;
    }

    int fetchLocationCalls = 0;

private:
    static std::string Text(const char* text) { return text ? text : "(null)"; }
    void Record(std::string notice) {
        std::lock_guard<std::mutex> lock(mutex_);
        notices_.push_back(std::move(notice));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> notices_;
};
