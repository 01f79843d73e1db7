// The chat-room service's money requests: red packets, the coin balance, the recharge address, the value-added
// switches, paying with lucky points, the bank upload and the room's recommended products.
#include <json/value.h>

#include <cstdio>
#include <memory>

#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/ChatRoom/RecommendProductsItem.h"
#include "Service/ChatRoom/RoomReplyRead.h"
#include "base/StrUtil.h"

namespace {

// Sends the room's payment and product requests and turns each reply into a code, a text and
// values for the caller's callback. Where fields are needed they are read inside Read, and a code
// 0 whose required fields cannot be read becomes kBadJson. SendRedPacket and QueryAccountBalance
// first pass the delivered code through ReplyCode, because their replies can carry a code of their
// own. Product records are lent to the callback and released when it returns.
constexpr const char* kPathAnchorRedPacket = "/learn/app/clientapi/live/redpacket/anchorSendLiveRedpacket.do";
constexpr const char* kPathRedPacket = "/learn/app/clientapi/live/redpacket/v2/newSend.do";
constexpr const char* kPathBalance = "/hrmsv3_qb_payment/app/account/bal";
constexpr const char* kPathRechargeUrl = "/hrmsv3_qb_payment/h5/recharge/url";
constexpr const char* kPathVasOperations = "/learn/app/queryVasOperation2NativeList.do";
constexpr const char* kPathLuckyPoint = "/learn/app/clientapi/live/payLuckyPoint.do";
constexpr const char* kPathBankUpload = "/learn/app/clientapi/live/bank/upload.do";
constexpr const char* kPathProducts = "/learn/app/clientapi/live/recommend/products/mixList.do";
constexpr const char* kPathOpenProduct = "/learn/app/clientapi/live/recommend/products/open.do";

constexpr const char* kKeyCode = "code";
constexpr const char* kKeyMessage = "message";
constexpr const char* kKeyBody = "body";
constexpr const char* kKeyStatCode = "statCode";
constexpr const char* kKeyRedPacketId = "redPacketId";
constexpr const char* kKeyCurrencies = "amtByCurrencyMap";
constexpr const char* kKeyPebbleCoin = "pebble_coin";
constexpr const char* kKeyImFunction = "im_function";
constexpr const char* kKeyTobPayment = "tob_payment_function";
constexpr const char* kKeySyncProduct = "syncProduct";
constexpr const char* kKeyId = "id";
constexpr const char* kKeyList = "list";
constexpr const char* kKeyName = "name";
constexpr const char* kKeyDescribe = "describe";
constexpr const char* kKeyPrice = "price";
constexpr const char* kKeyPriceUnit = "priceUnit";
constexpr const char* kKeyProductLink = "productLink";
constexpr const char* kKeyProductUrl = "productUrl";

constexpr const char* kTextOk = "ok";
constexpr const char* kTextSuccess = "success";
constexpr const char* kTextNoMessage = "网络异常，请稍后重试";

constexpr int kFailed = 1;
// The code for a list the platform has none of; QueryVasOperationList takes it as both switches
// being off.
constexpr int kListEmptyCode = 7;
constexpr int kLuckyPointMessageAbove = 100000;  // codes above it carry a message for the user

using RoomReply::Body;
using RoomReply::Read;
using RoomReply::Text;

// The red packet's amount in yuan: "10" for 1000 fen, "10.50" for 1050, "0.05" for 5.
std::string YuanText(int amountFen) {
    const int yuan = amountFen / 100;
    const int fen = amountFen % 100;
    if (fen == 0) return std::to_string(yuan);
    char text[32];
    // The two-digit padding matters: 1005 fen has a remainder of 5 and must become "10.05", since
    // "10.5" would mean 1050 fen. Working in whole numbers keeps the amount free of rounding.
    std::snprintf(text, sizeof text, "%d.%02d", yuan, fen);
    return text;
}

// The anchor red packet's status text as the caller's code.
int RedPacketStatus(const std::string& status) {
    // The status is compared as text, so an empty or unlisted one ends as code 1, never as
    // success.
    if (status == "0") return 0;
    if (status == "3") return 10;
    if (status == "4") return 9;
    return kFailed;
}

// The code of the payment-style replies: the reply's own "code" read as text, base 10, when it has one, else the
// delivered code.
int ReplyCode(int code, const Json::Value& reply) {
    int own = code;
    Read([&] {
        // The object test comes first because JsonCpp does not allow a lookup by key on an array
        // or a plain value. If there is no object or no code, own keeps the delivered code it
        // started with.
        if (reply.isObject() && !reply[kKeyCode].isNull()) own = RoomReply::TextInt(reply, kKeyCode);
    });
    return own;
}

}  // namespace

// Takes the amount in fen and sends it in yuan. The caller's code has two sources: a failed or
// unreadable request is always 1, with an error text, while a delivered one is judged by its
// statCode.
void ChatRoomService::AnchorSendRedPacket(std::string roomId, int amountFen, int count, RedPacketCallback cb) {
    Request(kPathAnchorRedPacket,
            {{"roomId", roomId}, {"rpMoney", YuanText(amountFen)}, {"rpCount", std::to_string(count)}}, Form::kPost,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                std::string status;
                std::string redPacketId;
                if (code == 0 && !Read([&] {
                        status = Text(Body(reply), kKeyStatCode);
                        redPacketId = Text(Body(reply), kKeyRedPacketId);
                    })) {
                    code = RoomReply::kBadJson;
                }
                if (code != 0) {
                    cb(kFailed, RoomReply::ErrorText(code, reply), std::string());
                    return;
                }
                // A request that went through can still answer with a code other than 0: statCode
                // "3" gives the caller 10, with an empty text and whatever packet id the reply
                // held.
                cb(RedPacketStatus(status), std::string(), redPacketId);
            });
}

// Unlike the anchor's packet, the amount is sent as the whole number it was given, with no
// fen-to-yuan step, and the parameters go through WithLocation. Failures keep their own code
// instead of becoming 1.
void ChatRoomService::SendRedPacket(std::string roomId, int amount, int count, RedPacketCallback cb) {
    Request(kPathRedPacket,
            WithLocation({{"roomId", roomId}, {"rpMoney", std::to_string(amount)}, {"rpCount", std::to_string(count)}}),
            Form::kPost, [cb = std::move(cb)](int delivered, const Json::Value& reply) {
                if (!cb) return;
                int code = ReplyCode(delivered, reply);
                std::string message;
                std::string redPacketId;
                if (code == 0 && !Read([&] {
                        // The message sits at the top of the reply and the packet id inside its
                        // body. On success the message is handed on as the callback's text.
                        message = Text(reply, kKeyMessage);
                        redPacketId = Text(Body(reply), kKeyRedPacketId);
                    })) {
                    code = RoomReply::kBadJson;
                }
                if (code != 0) {
                    cb(code, RoomReply::ErrorText(code, reply), std::string());
                    return;
                }
                cb(0, std::move(message), redPacketId);
            });
}

void ChatRoomService::QueryAccountBalance(Callback<int, int> cb) {
    Request(kPathBalance, {}, Form::kGet, [cb = std::move(cb)](int delivered, const Json::Value& reply) {
        if (!cb) return;
        int code = ReplyCode(delivered, reply);
        std::string text = kTextNoMessage;
        // A null "message" counts as none (the HTTP service's reader leaves one behind when the reply has none).
        Read([&] {
            // Read apart from the balance and with its outcome unused, so a message that cannot be
            // read leaves the default text and does not fail the request.
            if (reply.isObject() && !reply[kKeyMessage].isNull()) text = Text(reply, kKeyMessage);
        });
        int coins = 0;
        // The balance lies two levels down, at body, amtByCurrencyMap, pebble_coin. If that cannot
        // be read the code changes, but the text found above is still passed on.
        if (code == 0 && !Read([&] { coins = RoomReply::Int(Body(reply)[kKeyCurrencies], kKeyPebbleCoin); })) {
            code = RoomReply::kBadJson;
        }
        // The cash value is not kept by this account: always 0 fen.
        cb(code, std::move(text), code == 0 ? coins : 0, 0);
    });
}

void ChatRoomService::QueryRechargeUrl(Callback<std::string> cb) {
    Request(kPathRechargeUrl, {}, Form::kPost, [cb = std::move(cb)](int code, const Json::Value& reply) {
        if (!cb) return;
        std::string url;
        // Here the body is itself the address, a plain string, so it is read as a field of the
        // reply and not through Body.
        if (code == 0 && !Read([&] { url = Text(reply, kKeyBody); })) code = RoomReply::kBadJson;
        if (code != 0) {
            cb(code, RoomReply::ErrorText(code, reply), std::string());
            return;
        }
        cb(0, std::string(), url);
    });
}

void ChatRoomService::QueryVasOperationList(Callback<bool, bool> cb) {
    Request(kPathVasOperations, {}, Form::kPost, [cb = std::move(cb)](int code, const Json::Value& reply) {
        if (!cb) return;
        // Tested before the general failure check, which would otherwise report code 7 to the
        // caller as an error.
        if (code == kListEmptyCode) {
            cb(0, kTextSuccess, false, false);
            return;
        }
        bool im = false;
        bool tobPayment = false;
        if (code == 0 && !Read([&] {
                im = RoomReply::Int(Body(reply), kKeyImFunction) != 0;
                // The two switches are tested differently: a value of -1 would turn the IM switch
                // on but leave this one off.
                tobPayment = RoomReply::Int(Body(reply), kKeyTobPayment) > 0;
            })) {
            code = RoomReply::kBadJson;
        }
        if (code != 0) {
            cb(code, std::string(), false, false);
            return;
        }
        cb(0, std::string(), im, tobPayment);
    });
}

// Passes the code on unchanged and adds a text only for the high codes: 100001 brings the reply's
// message, while 100000 and 7 come with an empty one. If the message cannot be read the text stays
// empty and the code still stands.
void ChatRoomService::PayLuckyPoint(std::string roomId, ResultCallback cb) {
    Request(kPathLuckyPoint, {{"roomId", roomId}}, Form::kPost,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                std::string text;
                if (code > kLuckyPointMessageAbove) Read([&] { text = Text(reply, kKeyMessage); });
                cb(code, std::move(text));
            });
}

void ChatRoomService::BankUpload(std::string roomId, std::string info, ResultCallback cb) {
    Request(kPathBankUpload, {{"roomId", roomId}, {"info", info}}, Form::kPost,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                if (code != 0) {
                    cb(code, RoomReply::ErrorText(code, reply));
                    return;
                }
                // Success carries the text "ok" here, where most of the requests in these files
                // leave it empty.
                cb(0, kTextOk);
            });
}

void ChatRoomService::QueryRecommendProducts(std::string roomId, Callback<std::vector<RecommendProductsItem*>> cb) {
    Request(kPathProducts, {{"roomId", roomId}}, Form::kGet, [cb = std::move(cb)](int code, const Json::Value& reply) {
        if (!cb) return;
        std::vector<RecommendProductsItem*> items;
        std::string syncId;
        // The synchronised product's id is read first because the row reader below compares each
        // row with it. The && chain stops at the first failure, so no rows are read after a failed
        // request or an unreadable id.
        const bool read = code == 0 && Read([&] { syncId = Text(Body(reply)[kKeySyncProduct], kKeyId); }) &&
                          RoomReply::ReadRecords(reply, kKeyList, items,
                                                 [&syncId](const Json::Value& element, RecommendProductsItem& item) {
                                                     item.id = Text(element, kKeyId);
                                                     item.name = Text(element, kKeyName);
                                                     item.describe = Text(element, kKeyDescribe);
                                                     item.price = Text(element, kKeyPrice);
                                                     item.priceUnit = RoomReply::Int(element, kKeyPriceUnit);
                                                     item.productLink = Text(element, kKeyProductLink);
                                                     item.productUrl = Text(element, kKeyProductUrl);
                                                     // The test for an empty id keeps a row without an id
                                                     // from being marked when the reply names no
                                                     // synchronised product, since two empty texts would
                                                     // compare equal.
                                                     item.isSyncProduct = !syncId.empty() && item.id == syncId;
                                                 });
        if (code == 0 && !read) code = RoomReply::kBadJson;
        if (code != 0) {
            cb(code, RoomReply::ErrorText(code, reply), {});
            return;
        }
        cb(0, std::string(), items);
        // Drops the references made while reading, so a callback that keeps a product must take
        // its own reference before it returns.
        RoomReply::ReleaseAll(items);
    });
}

// Answers just as CodeRequest does with failureText set, but is written out because CodeRequest
// always posts and this path is sent as a GET.
void ChatRoomService::OpenRecommendProduct(std::string roomId, std::string productId, ResultCallback cb) {
    Request(kPathOpenProduct, {{"roomId", roomId}, {"productId", productId}}, Form::kGet,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                cb(code, code != 0 ? RoomReply::ErrorText(code, reply) : std::string());
            });
}
