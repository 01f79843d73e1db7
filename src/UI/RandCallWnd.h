// The random call: a column of member cards that rolls past a fixed frame, 10 pixels every 10 ms, wrapping at the
// end of the cycle, and comes to rest with the chosen member in the frame once a stop was asked for. The list holds
// three more rows after the members (copies of the first three) so that the last rows of a cycle are followed by the
// first ones; the frame sits over the middle of the three visible rows, so the list rests one row above the chosen
// member. The choice is made elsewhere; the window only shows it. One per process, owned by the main window.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Service/ChatRoom/RandomUserInfo.h"
#include "UI/ItemDataProvider.h"
#include "UI/RoomPopup.h"

class SListViewEx;

class RandCallWnd : public RoomPopup {
public:
    using StopCallback = std::function<void(int, const std::string&)>;
    static constexpr int kTickMs = 10;
    static constexpr int kStepPx = 10;

    // The roll's arithmetic. Each tick moves 10 pixels on, modulo the cycle; a stop asked for ends the roll at the
    // tick whose step reaches or passes the target offset (wrap included), the list then resting exactly on it.
    // With a cycle of 0 nothing moves and an asked stop ends the roll at the next tick.
    struct Roll {
        int itemHeight = 0;
        int cycle = 0;   // member count x item height
        int target = 0;  // target index x item height
        int ticks = 0;
        bool stopAsked = false;

        struct Step {
            bool scroll = false;  // scroll to `position`
            int position = 0;
            bool stop = false;  // the roll ends at `position`
        };
        Step Tick();
    };

    // The registry's factory: a window owned by the main window, initialised, not shown. Null when it could not be
    // made.
    static RandCallWnd* CreateWnd();

    // Builds the rolling list from the candidates and the chosen member (inserted at a random place when missing),
    // starts the roll and shows the window centred on the main window.
    void SetMembers(const std::vector<RandomUserInfo>& members, const RandomUserInfo& chosen);
    // The roll stops when it next comes to the chosen member; `done` (0, "") is called then, once.
    void StopRolling(StopCallback done);
    // Kills the roll and closes the window.
    void Close() override;

    // A text the controller keeps with the window.
    void SetContext(const std::string& context) { context_ = context; }
    const std::string& GetContext() const { return context_; }
    // When the roll started (SetMembers), on the monotonic clock in ms; 0 before.
    uint64_t GetRollingSince() const { return rollingSince_; }
    bool IsRolling() const { return timer_ != 0; }
    const Roll& GetRoll() const { return roll_; }
    // The rows as the list holds them (user ids), the copies at the end included.
    std::vector<std::string> RowIds() const;
    // Seeds the source of the insert position of a missing chosen member.
    void SeedRandom(uint32_t seed) { random_.seed(seed); }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    RandCallWnd();
    ~RandCallWnd() override = default;

    void OnTick();
    void KillRoll();
    void FillRow(RandomUserInfo* row, toolkit::SWindow* panel);

    Roll roll_;
    uint64_t timer_ = 0;
    StopCallback stopDone_;
    std::string context_;
    uint64_t rollingSince_ = 0;
    std::mt19937 random_{std::random_device{}()};
    std::shared_ptr<ItemDataProvider<RandomUserInfo>> adapter_;
    SListViewEx* list_ = nullptr;
    toolkit::SWindow* confirm_ = nullptr;
};
