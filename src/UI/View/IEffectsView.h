// What plays over the room's big view as the room's controllers see it: gift effects, the announcement lanes, the
// red-packet animation and the reward packets of questionnaires and exams.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>

class BroadcastData;

class IEffectsView {
public:
    virtual void PlayEffect(const std::string& code) = 0;
    virtual bool IsEffectPlaying() const = 0;
    virtual void HideEffects() = 0;
    virtual void EnqueueBroadcast(const BroadcastData& data) = 0;
    // Drops the announcements and effects of the room.
    virtual void ClearRoomExtras() = 0;
    virtual void PlayRedPacketAnimation() = 0;
    // Amounts in hundredths of a yuan.
    virtual void ShowQueRewardPacket(const std::string& queId, int64_t amount) = 0;
    virtual void ShowExamRewardPacket(const std::string& examId, int64_t amount, float score) = 0;

protected:
    ~IEffectsView() = default;
};
