// The ask-wall service: the room's questions on the platform (all of them, and those on the wall), putting one on the
// wall, answering it, the automatic on-wall switch, and the IM notice of that switch (4120).
//
// Guarantees: each operation answers at most once through its completion, on the UI thread, with an empty text and
// the HTTP service's result code; a list handed to a completion is valid for the call, and a receiver that keeps an
// entry adds a reference.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Module/HandlerList.h"

class ImQueInfo;

class IImQue {
public:
    using QueListCallback = std::function<void(int, std::string, const std::vector<ImQueInfo*>&)>;
    using ResultCallback = std::function<void(int, std::string)>;

    virtual ~IImQue() = default;

    // 1. The questions on the wall (first 500).
    virtual void GetOnWallList(const std::string& roomId, QueListCallback done) = 0;
    // 2. All questions of the room (first 500), with whether each is on the wall.
    virtual void GetAskList(const std::string& roomId, QueListCallback done) = 0;
    // 3. Switches automatic on-wall on or off.
    virtual void SetAutoOnWall(const std::string& roomId, bool enable, ResultCallback done) = 0;
    // 4. Puts one question on the wall.
    virtual void PutOnWall(const std::string& roomId, const std::string& askId, const std::string& dataSource,
                           const std::string& liveKind, const std::string& fullPathCN, ResultCallback done) = 0;
    // 5. Stores the answer to one question.
    virtual void ReplyAsk(const std::string& roomId, const std::string& askId, const std::string& content,
                          const std::string& dataSource, const std::string& liveKind, ResultCallback done) = 0;

    // A room's automatic on-wall mode changed: (roomId, enable).
    HandlerList<void(const std::string&, bool)> OnAutoOnWallChanged;
};
