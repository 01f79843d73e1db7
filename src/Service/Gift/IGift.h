// The gift service: the platform's gift catalogue (kept in memory and in the user's gift.db), gift pictures, the
// room's paid effects, paid questions and gift givings, and the room's effect messages.
//
// Guarantees: each asynchronous operation answers exactly once through its completion, on the UI thread, unless the
// completion is empty; a list of effects handed to a completion is valid for the call, and a receiver that keeps an
// entry adds a reference. Platform failures give "服务器错误" (4), "网络异常" (3), "json格式错误" (6), "unzip错误"
// (10), else the reply's "message".
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Module/CancelToken.h"
#include "Module/HandlerList.h"
#include "Service/Gift/EffectUnit.h"
#include "Service/Gift/Gift.h"

class IGift {
public:
    // (code, catalogue): the server's list on code 0, else empty.
    using GiftListCallback = std::function<void(int, const std::vector<Gift>&)>;
    // (code, text, effects).
    using EffectListCallback = std::function<void(int, std::string, const std::vector<EffectUnit*>&)>;

    // Completion codes of SaveGiftGiving for the platform's "statCode" 1 to 4.
    static constexpr int kGivingStat1 = 10;
    static constexpr int kGivingStat2 = 11;
    static constexpr int kGivingStat3 = 12;
    static constexpr int kGivingStat4 = 13;

    virtual ~IGift() = default;

    // 1. The local picture of gift `id`: its downloaded picture, else "<id>.png" of the gift folder when that file
    // exists, else the folder's "10001.png" (also for an id that is no plain file name).
    virtual std::string GetGiftPicPath(const std::string& id) = 0;
    // 2. The platform's gift catalogue.
    virtual void QueryGiftList(GiftListCallback done) = 0;
    // 3. The paid effects of room `roomId`: (0, "", effects) or (code, error text, empty).
    virtual void QueryEffectList(const std::string& roomId, EffectListCallback done) = 0;
    // 4. Uses `count` of the effect ordered as `code` in the room: (0, "") or (code, error text).
    virtual void UseEffect(const std::string& roomId, const std::string& code, int count, ResultCallback done) = 0;
    // 5. A paid question to the anchor: the reply's "code" (the result code when it has none) and its "message".
    virtual void AskQuestion(const std::string& roomId, const std::string& userName, const std::string& appId,
                             const std::string& content, const std::string& dataSource, const std::string& liveKind,
                             const std::string& fullPathCN, ResultCallback done) = 0;
    // 6. Records a gift giving: 0 done, 10 to 13 for the platform's refusals 1 to 4, 1 for anything else (also a
    // failed request); the text is empty.
    virtual void SaveGiftGiving(const std::string& roomId, const std::string& anchor, const std::string& giftCode,
                                int giftCount, const std::string& content, ResultCallback done) = 0;
    // 7. Sends the effect message of `effect` to the room; nothing answers.
    virtual void SendEffectMsg(const std::string& roomId, const EffectUnit* effect) = 0;

    // An effect message arrived: (code, effectCode).
    HandlerList<void(const std::string&, const std::string&)> EffectEvent;
};
