// The questionnaire service: the platform's questionnaires ("intg") of a room, their push, statistics and rewards.
//
// Guarantees: each operation answers at most once through its completion, on the UI thread; a list handed to a
// completion is valid for the call, and a receiver that keeps an entry adds a reference.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

class AnchorQue;
class QueResult;
class SectionUnit;
class ViewerQue;

class IQueService {
public:
    using AnchorQueListCallback = std::function<void(int, std::string, const std::vector<AnchorQue*>&)>;
    using ViewerQueListCallback = std::function<void(int, std::string, const std::vector<ViewerQue*>&)>;
    using ResultCallback = std::function<void(int, std::string)>;
    // (code, text, totalSubmit, questions).
    using StaticCallback = std::function<void(int, std::string, int, const std::vector<QueResult*>&)>;
    using SectionListCallback = std::function<void(int, std::string, const std::vector<SectionUnit*>&)>;
    // (code, text, redPacketId, money of one red packet in fen, rpCount).
    using RedPacketCallback = std::function<void(int, std::string, std::string, int, int)>;

    virtual ~IQueService() = default;

    // The anchor's questionnaires of the room: (0, "success", list) or (code, "failed", empty).
    virtual void GetAnchorQueList(const std::string& roomId, AnchorQueListCallback done) = 0;
    // The questionnaires pushed to the room, for a viewer; the same answers.
    virtual void GetViewerQueList(const std::string& roomId, ViewerQueListCallback done) = 0;
    // Pushes a questionnaire to the room: (0, "ok") or (code, failure text).
    virtual void PublishQue(const std::string& roomId, const std::string& intgId, ResultCallback done) = 0;
    // The per-question statistics; `roomId` is not sent.
    virtual void QueryIntgStatic(const std::string& roomId, const std::string& intgId, StaticCallback done) = 0;
    // The text answers of one question (text and index only).
    virtual void QueryIntgStaticDetail(const std::string& intgId, const std::string& questionId,
                                       SectionListCallback done) = 0;
    // Attaches a reward of `rpCount` red packets of `rpMoney` fen each.
    virtual void ConfigQueRedPacket(const std::string& roomId, const std::string& roomName, const std::string& intgId,
                                    const std::string& payerName, int rpMoney, int rpCount, RedPacketCallback done) = 0;
    virtual void RefundQueRedPacket(const std::string& roomId, const std::string& intgId, ResultCallback done) = 0;
};
