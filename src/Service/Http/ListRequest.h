// A platform list request shared by the room-list services: one POST whose reply's "body"."data" elements become new
// counted records, handed to the completion as (0, "success", list), or (the failure's code, "failed", empty list).
// The records are released after the completion returns; a receiver that keeps one adds a reference.
//
// Threads: the request starts on the UI thread; the completion runs there, and not at all once `alive` expired.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>
#include <vector>

#include "Service/Http/IHttpClient.h"
#include "Service/UserSession/ReplyRead.h"
#include "base/Url.h"
#include "base/WeakToken.h"

template <class Record, class Read>
void PostListRequest(IHttpClient* http, HttpContext* context, const base::Url& url, base::WeakToken::Ref alive,
                     Read read, std::function<void(int, std::string, const std::vector<Record*>&)> done) {
    constexpr int kTimeoutSec = 15;
    auto reply = [alive, read, done = std::move(done)](int code, Json::Value& value) {
        if (!alive.IsValid() || !done) return;
        std::vector<Record*> list;
        if (code == 0) {
            const Json::Value& data = ReplyRead::Member(ReplyRead::Member(value, "body"), "data");
            if (data.isArray()) {
                for (const Json::Value& item : data) list.push_back(read(item));
            }
        }
        done(code, code == 0 ? "success" : "failed", list);
        for (Record* record : list) record->Release();
    };
    http->JsonApiPost(url, std::string(), std::move(reply), context, kTimeoutSec, IHttpClient::kBodyForm);
}
