// A one-shot handle of the HTTP client service (IHttpHandle): made with the service's transfer set-up, open to the
// owner's further libcurl options, then one GET-style request signed with "headerMap", run on the pool and reported on
// the UI thread.
//
// Threads: made and configured on one thread, which then calls Req; the transfer runs on a pool thread; the
// completion runs on the UI thread. The service keeps the handle alive until the completion has run.
#pragma once

#include <memory>
#include <string>

#include "Service/Http/HttpClientServiceCore.h"
#include "Service/Http/IHttpHandle.h"

class HttpHandle : public IHttpHandle, public std::enable_shared_from_this<HttpHandle> {
public:
    // Takes ownership of `curl`.
    HttpHandle(std::shared_ptr<HttpClientService::Core> core, CURL* curl);

    CURL* GetCurl() override { return used_ ? nullptr : curl_.get(); }
    void Req(base::Url url, ReplyCallback done) override;

    // Sets the options every handle starts with.
    void Prepare();

private:
    void Run(const base::Url& url, ReplyCallback done);

    std::shared_ptr<HttpClientService::Core> core_;
    net::TransferSetup setup_;  // outlives the easy handle
    std::unique_ptr<CURL, httpsvc::CurlDeleter> curl_;
    std::unique_ptr<curl_slist, httpsvc::SlistDeleter> headers_;
    std::string reply_;
    bool used_ = false;
};
