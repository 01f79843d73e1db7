// Going on air, the stage hand-over between a room's anchors and the room's request lists, as the windows and the
// room's other features reach them.
//
// Threads: UI thread only; completions run there.
#pragma once

#include <functional>
#include <string>

struct EnterRoomParam;
class AssistantWnd;

class IRoomOnAir {
public:
    // (code, text): code 0 is success.
    using ResultCallback = std::function<void(int, const std::string&)>;
    // (value, text): QueryRecommendProducts gives the product count.
    using ValueCallback = std::function<void(int, const std::string&)>;

    // Takes the free stage (after the preview in video rooms and the count-down) or applies for it while another
    // anchor presents.
    virtual void StartOnLive(const EnterRoomParam& param, ResultCallback done) = 0;
    // The count of on-stage requests changed: the request badge and the open request lists follow.
    virtual void UpdateApplyCount(int count) = 0;
    // Opens the request window of the user's role (the anchor's or the assistant's).
    virtual void ShowApplyWnd() = 0;
    virtual void ShowRecommendProducts() = 0;
    virtual void QueryRecommendProducts(const std::string& roomId, ValueCallback done) = 0;

    // The exams and questionnaires a viewer has not done (0 for any other identity).
    virtual int GetUndoExamCount() = 0;
    virtual int GetUndoQueCount() = 0;
    // The assistant's request window while it is open, else null.
    virtual AssistantWnd* OpenAssistant() const = 0;
    // Whether the user's application to go on air waits for an answer; cleared (with `endWait` also the wait's
    // timer) when the application is answered or the room is left.
    virtual bool IsApplyPending() const = 0;
    virtual void ClearApplyPending(bool endWait) = 0;

protected:
    ~IRoomOnAir() = default;
};
