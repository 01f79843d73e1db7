// The fixture of the courseware service tests: a document with its real file service (DocNetwork) talking to the
// loopback platform server, which plays the courseware service; a temporary user folder and the manual clock.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CDoc.h"
#include "DocNetwork.h"
#include "FramesThread.h"
#include "HttpClient.h"
#include "WbssHttpWait.h"
#include "WbssTestSupport.h"
#include "support/HeaderMapCheck.h"
#include "support/PlatformServer.h"
#include "win/Clock.h"

namespace wbss_test {

// These paths share the "/learn/" prefix by which ExpectAllSigned picks the requests it checks; an
// endpoint outside it would go unchecked.
inline const char kListPath[] = "/learn/app/clientapi/live/webfile/fileList.do";
inline const char kDetailPath[] = "/learn/app/clientapi/live/webfile/fileDetail.do";
inline const char kDeletePath[] = "/learn/app/clientapi/live/webfile/deleteFile.do";
inline const char kUploadPath[] = "/learn/app/clientapi/live/webfile/uploadFile.do";

// Tests fill this by position, as in {"c3", "mc3", "three"}, so the field order matters; status
// then stays 20.
struct ListedFile {
    std::string id;
    std::string md5;
    std::string filename;
    int status = 20;
};

inline Json::Value Envelope(int code, const std::string& message, const Json::Value& body) {
    Json::Value v(Json::objectValue);
    v["code"] = code;
    v["message"] = message;
    // A null body leaves the member out altogether, as an error answer needs; an empty object
    // would still be sent.
    if (!body.isNull()) v["body"] = body;
    return v;
}

inline vktest::ServerReply ListReply(const std::vector<ListedFile>& files) {
    // Typed as an array so that no files gives [] and not null.
    Json::Value data(Json::arrayValue);
    for (const ListedFile& f : files) {
        Json::Value item;
        item["id"] = f.id;
        item["url"] = "http://files/" + f.id;
        item["md5"] = f.md5;
        item["filename"] = f.filename;
        item["status"] = f.status;
        data.append(item);
    }
    Json::Value body;
    body["data"] = data;
    return vktest::ServerReply::Json(Envelope(0, "ok", body));
}

inline vktest::ServerReply DetailReply(int status, const std::vector<std::string>& urls = {}) {
    Json::Value body;
    body["status"] = status;
    // DetailReply(10) likewise sends an empty array of images.
    Json::Value images(Json::arrayValue);
    for (const std::string& u : urls) {
        Json::Value img;
        img["url"] = u;
        images.append(img);
    }
    body["images"] = images;
    return vktest::ServerReply::Json(Envelope(0, "detail ok", body));
}

class CoursewareFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Http::HttpClient::SetCaFile("");
        doc_ = std::make_unique<VKLiveWbss::CDoc>(worker_);
        net_ = new VKLiveWbss::DocNetwork(*doc_);
        // The document takes ownership here; net_ stays as a plain pointer for the tests and is
        // valid only while doc_ lives.
        doc_->SetFileService(std::unique_ptr<VKLiveWbss::IDocFileService>(net_));
        net_->SetParam(0, server_.HttpUrl());
        net_->SetParam(3, "SID12345");
        net_->SetServerTime(1'700'000'000'000);
    }
    void TearDown() override {
        // Destroying the document first also destroys its file service, so net_ must not be used
        // after this, and the signs are checked once the service is gone.
        doc_.reset();
        ExpectAllSigned();
    }

    // Every request to the courseware endpoints carries a sign the server accepts.
    void ExpectAllSigned(const std::string& key = vktest::kDefaultSignKey) {
        for (const auto& req : server_.Requests()) {
            // Picture requests such as /pics/1.png are passed over, as they carry no sign to
            // check.
            if (req.path.rfind("/learn/", 0) != 0) continue;
            const auto check = vktest::CheckHeaderMap(req, key);
            EXPECT_TRUE(check.ok) << req.target << ": " << check.why;
        }
    }

    std::string UserFolder() const { return tmp_.File("user"); }
    std::string CacheRoot() const { return UserFolder() + "/wbssdata/roomdata"; }

    // A PNG served at /pics/<name>; answers its address.
    std::string ServePicture(const std::string& name, int w = 64, int h = 48, uint32_t argb = 0xFF2040C0u) {
        // Kept outside the user folder, so a test looking for a downloaded page cannot find the
        // source instead.
        const std::string file = tmp_.File("src_" + name);
        WritePng(file, w, h, argb);
        std::ifstream in(file, std::ios::binary);
        server_.Route("GET", "/pics/" + name,
                      vktest::ServerReply::Bytes(std::string(std::istreambuf_iterator<char>(in), {}), "image/png"));
        return server_.HttpUrl() + "/pics/" + name;
    }

    void InitOk(const std::vector<ListedFile>& files) {
        // The route must be in place before Init, which is what asks for the list.
        server_.Route("GET", kListPath, ListReply(files));
        Answers a;
        net_->Init(UserFolder(), a.Done());
        // A failed ASSERT leaves only this helper, so the calling test still runs on.
        ASSERT_TRUE(a.WaitFor(1));
        ASSERT_EQ(a.At(0).code, 0) << a.At(0).message;
        ASSERT_TRUE(net_->IsInitialized());
    }

    WbssDocData* Record(const std::string& id) {
        WbssDocData* found = nullptr;
        // The callback has to run before GetDocList returns, because found is read right after it.
        // An unknown id gives null, and of two equal ids the last one wins.
        doc_->GetDocList([&](int, std::string, std::vector<WbssDocData*> list) {
            for (WbssDocData* r : list)
                if (r->id == id) found = r;
        });
        return found;
    }

    // Lets waits on the manual clock run: waits until `blocked` threads wait, then advances `ms`.
    void Step(uint64_t ms, size_t blocked = 1) {
        // Time moved before a thread starts waiting would not count towards its wait. A polling
        // download needs 2 here, for the poll and the ticker.
        ASSERT_TRUE(clock_->WaitForBlocked(blocked));
        clock_->Advance(ms);
    }

    // Declared first, so it is in force before the server and the worker are built and outlives
    // them both.
    win::ScopedManualClock clock_;
    vktest::PlatformServer server_;
    TempDir tmp_;
    // Declared before doc_, which is handed a reference to it and is therefore destroyed first.
    VKLiveWbss::FramesThread worker_;
    std::unique_ptr<VKLiveWbss::CDoc> doc_;
    VKLiveWbss::DocNetwork* net_ = nullptr;  // owned by the document
};

}  // namespace wbss_test
