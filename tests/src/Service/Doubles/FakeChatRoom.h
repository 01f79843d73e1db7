// The real chat-room service with three slots replaced by records: it counts location fetches and records the IM
// layer's group reports and tips (which arrive on IM threads) as "report:<type>:<group>:<data>" and
// "tips:<group>:<type>:<count>". Registered under IChatRoom with rows of its own.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Service/ChatRoom/ChatRoomService.h"

class FakeChatRoom : public ChatRoomService {
public:
    using Interface = IChatRoom;

    static void* InstanceRow() { return static_cast<IChatRoom*>(Create()); }
    static IModule* ModuleRow() { return static_cast<IModule*>(Create()); }
    static bool ExistsRow() { return instance_ != nullptr; }
    static FakeChatRoom* Create() {
        if (instance_ == nullptr) instance_ = new FakeChatRoom;
        return instance_;
    }
    void Release() override {
        FakeChatRoom* doomed = instance_;
        instance_ = nullptr;
        delete doomed;
    }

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
    FakeChatRoom() = default;
    ~FakeChatRoom() override = default;

    static std::string Text(const char* text) { return text ? text : "(null)"; }
    void Record(std::string notice) {
        std::lock_guard<std::mutex> lock(mutex_);
        notices_.push_back(std::move(notice));
    }

    static inline FakeChatRoom* instance_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::string> notices_;
};
