// A test double of the HTTP client module: records each JSON GET (the first form) with its completion, which the test
// calls with the reply it wants, as the real service would on the UI thread.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

#include "Module/ModuleSingleton.h"
#include "Service/Http/IHttpClient.h"
#include "base/Url.h"

class FakeHttpClient : public ModuleSingleton<FakeHttpClient, IHttpClient> {
public:
    struct Request {
        std::string path;
        std::string body;
        JsonCallback done;
        HttpContext* context = nullptr;
        int timeoutSec = 0;
    };

    CancelTokenPtr JsonApi(const base::Url& url, const std::string& body, JsonCallback done, HttpContext* context,
                           int timeoutSec) override {
        requests.push_back({url.GetPath(), body, std::move(done), context, timeoutSec});
        return nullptr;
    }

    // The other request forms are not used by the tests of this double.
    CancelTokenPtr JsonApi(const base::Url&, const std::vector<base::UrlParam>&, JsonCallback, HttpContext*,
                           int) override {
        return nullptr;
    }
    CancelTokenPtr JsonApiPost(const base::Url&, const std::string&, JsonCallback, HttpContext*, int, int) override {
        return nullptr;
    }
    CancelTokenPtr JsonApiPost(const base::Url&, const std::vector<base::UrlParam>&, JsonCallback, HttpContext*,
                               int) override {
        return nullptr;
    }
    CancelTokenPtr JsonApiEx(const base::Url&, const std::string&, MsgCallback, HttpContext*, int) override {
        return nullptr;
    }
    CancelTokenPtr JsonApiEx(const base::Url&, const std::vector<base::UrlParam>&, MsgCallback, HttpContext*,
                             int) override {
        return nullptr;
    }
    CancelTokenPtr Download(const base::Url&, const std::string&, const std::string&, ResultCallback, ProgressFunc,
                            int) override {
        return nullptr;
    }
    CancelTokenPtr Download(const base::Url&, const std::string&, const std::string&, ResultCallback) override {
        return nullptr;
    }
    CancelTokenPtr UploadFile(const base::Url&, const std::string&, ReplyCallback, ProgressFunc, HttpContext*,
                              const std::string&) override {
        return nullptr;
    }
    CancelTokenPtr UploadFileMutiPost(const base::Url&, const std::string&, ReplyCallback, ProgressFunc, int) override {
        return nullptr;
    }
    std::shared_ptr<IHttpHandle> NewHandle() override { return nullptr; }
    void Req(HttpReq*) override {}
    std::string Sign(base::Url, std::string) override { return std::string(); }
    CancelTokenPtr JsonGetUnsigned(const base::Url&, JsonCallback, int) override { return nullptr; }

    // Completes request `index` with the code and the reply parsed from `replyJson`.
    void Reply(size_t index, int code, const std::string& replyJson) {
        Json::Value reply;
        Json::Reader().parse(replyJson, reply);
        requests.at(index).done(code, reply);
    }

    std::vector<Request> requests;
};
