// The live-quiz routes of the loopback platform server as a small stateful platform: a description of `count`
// questions whose pushed flags follow the start requests, the sponsor, the running step and question that the status
// reports set (what re-access answers), per-question statistics, the pass list and the person and team ranks. Every
// quiz request is recorded in order by the server; any path can be scripted to fail once with the platform's text.
//
// Threads: the server's threads run the handlers; every method is safe from any thread.
#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "src/Service/UserSession/SessionServerBase.h"
#include "support/PlatformServer.h"

namespace liveanswertest {

class LiveQuizRoutes {
public:
    static constexpr const char* kPrefix = "/learn/app/clientapi/live/answer/";

    // Routes every quiz path of `server` for a quiz of kind `answerType` (1 pass, 2 persons, 3 teams) whose
    // sponsor, once recorded, is `userId`.
    LiveQuizRoutes(vktest::PlatformServer& server, int answerType, const std::string& userId, int count = 3)
        : server_(server), answerType_(answerType), userId_(userId) {
        for (int i = 1; i <= count; ++i) questions_.push_back({"q" + std::to_string(i), i, false});
        Handle("getLiveAnswerInfoById.do", [this](const vktest::RecordedRequest&) { return Description(); });
        Handle("recordPlanStartAnswerUser.do", [this](const vktest::RecordedRequest&) {
            sponsor_ = userId_;
            return Ok();
        });
        for (const char* start : {"startAnswer.do", "battle/battleStartAnswer.do"}) {
            Handle(start, [this](const vktest::RecordedRequest& r) {
                for (Question& q : questions_)
                    if (q.id == r.Query("questionId")) q.pushed = true;
                question_ = r.Query("questionId");
                status_ = 1001;
                return Ok();
            });
        }
        Handle("backDoTitleResult.do", [this](const vktest::RecordedRequest& r) { return Statistics(r); });
        Handle("upAnswerStatus.do", [this](const vktest::RecordedRequest& r) {
            if (!r.Query("questionId").empty()) question_ = r.Query("questionId");
            status_ = std::stoi("0" + r.Query("answerStatus"));
            return Ok();
        });
        Handle("reAccess.do", [this](const vktest::RecordedRequest&) {
            Json::Value body;
            body["sponsorId"] = sponsor_;
            body["questionId"] = question_;
            body["answerStatus"] = status_;
            for (const Question& q : questions_)
                if (q.id == question_) body["questionSort"] = q.sort;
            return sessiontest::Reply("0", body);
        });
        Handle("listPass.do", [](const vktest::RecordedRequest&) {
            Json::Value body;
            body["award"] = "A book";
            body["totalPass"] = 2;
            for (const char* id : {"v1", "v2"}) {
                Json::Value user;
                user["userId"] = id;
                user["empName"] = std::string("Viewer ") + id;
                user["rank"] = id[1] - '0';
                body["rankList"].append(user);
            }
            return sessiontest::Reply("0", body);
        });
        Handle("battle/competePersonRank.do", [](const vktest::RecordedRequest&) {
            Json::Value body;
            for (int rank = 1; rank <= 2; ++rank) {
                Json::Value person;
                person["rank"] = rank;
                person["name"] = "Viewer " + std::to_string(rank);
                person["score"] = 30 - 10 * rank;
                body["list"].append(person);
            }
            return sessiontest::Reply("0", body);
        });
        Handle("battle/competeTeamRank.do", [](const vktest::RecordedRequest&) {
            Json::Value body;
            body["award"] = "Cup";
            body["firstTeamCount"] = 1;
            for (int rank = 1; rank <= 2; ++rank) {
                Json::Value team;
                team["rank"] = rank;
                team["teamId"] = "t" + std::to_string(rank);
                team["teamName"] = "Team " + std::to_string(rank);
                team["averageScore"] = 30 - 10 * rank;
                team["teamPersons"] = 3;
                team["isHaveMemberAnswer"] = 1;
                body["list"].append(team);
            }
            return sessiontest::Reply("0", body);
        });
    }

    ~LiveQuizRoutes() {
        for (const std::string& path : paths_) server_.RemoveRoute("POST", kPrefix + path);
    }
    LiveQuizRoutes(const LiveQuizRoutes&) = delete;
    LiveQuizRoutes& operator=(const LiveQuizRoutes&) = delete;

    // The next request to `path` (below the prefix) fails with `code` and `text`.
    void FailOnce(const std::string& path, const std::string& code, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_[path] = {code, text};
    }
    // Statistics of every question from now on: `correct` right and `wrong` wrong answers.
    void SetAnswers(int correct, int wrong) {
        std::lock_guard<std::mutex> lock(mutex_);
        correct_ = correct;
        wrong_ = wrong;
    }
    int Status() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return status_;
    }
    // The quiz requests so far, by their path below the prefix, in order (with "?answerStatus=N" for status reports).
    std::vector<std::string> Requests() const {
        std::vector<std::string> out;
        for (const auto& r : server_.Requests()) {
            if (r.path.rfind(kPrefix, 0) != 0) continue;
            std::string name = r.path.substr(std::string(kPrefix).size());
            if (r.HasQuery("answerStatus")) name += "?" + r.Query("answerStatus");
            out.push_back(name);
        }
        return out;
    }

private:
    struct Question {
        std::string id;
        int sort = 0;
        bool pushed = false;
    };
    using Handler = std::function<vktest::ServerReply(const vktest::RecordedRequest&)>;

    void Handle(const std::string& path, Handler handler) {
        paths_.push_back(path);
        server_.RouteHandler("POST", kPrefix + path, [this, path, handler](const vktest::RecordedRequest& r) {
            std::lock_guard<std::mutex> lock(mutex_);
            auto failure = failures_.find(path);
            if (failure != failures_.end()) {
                const auto [code, text] = failure->second;
                failures_.erase(failure);
                return sessiontest::Reply(code, Json::Value(), text);
            }
            return handler(r);
        });
    }
    static vktest::ServerReply Ok() { return sessiontest::Reply("0", Json::Value(Json::objectValue)); }
    vktest::ServerReply Description() const {
        Json::Value body;
        body["activityName"] = "Quiz";
        body["answerType"] = std::to_string(answerType_);
        body["priceType"] = "2";
        body["priceContent"] = "A book";
        body["questionCount"] = static_cast<int>(questions_.size());
        for (const Question& q : questions_) {
            Json::Value question;
            question["questionId"] = q.id;
            question["questionName"] = "Question " + std::to_string(q.sort);
            question["questionType"] = "1";
            question["isPush"] = q.pushed ? 1 : 0;
            question["questionScore"] = 10;
            question["sort"] = q.sort;
            question["answerTimes"] = 20;
            for (int o = 1; o <= 2; ++o) {
                Json::Value option;
                option["optionId"] = q.id + "o" + std::to_string(o);
                option["optionContent"] = o == 1 ? "Yes" : "No";
                option["isCorrect"] = o == 1 ? 1 : 0;
                question["options"].append(option);
            }
            body["questionList"].append(question);
        }
        return sessiontest::Reply("0", body);
    }
    vktest::ServerReply Statistics(const vktest::RecordedRequest& r) const {
        const std::string id = r.Query("questionId");
        Json::Value body;
        body["questionId"] = id;
        body["correctCount"] = correct_;
        body["errorCount"] = wrong_;
        body["questionScore"] = 10;
        for (int o = 1; o <= 2; ++o) {
            Json::Value option;
            option["optionId"] = id + "o" + std::to_string(o);
            option["answerNum"] = o == 1 ? correct_ : wrong_;
            body["options"].append(option);
        }
        return sessiontest::Reply("0", body);
    }

    vktest::PlatformServer& server_;
    const int answerType_;
    const std::string userId_;
    std::vector<std::string> paths_;
    mutable std::mutex mutex_;  // guards everything below; held while a handler runs
    std::vector<Question> questions_;
    std::map<std::string, std::pair<std::string, std::string>> failures_;
    std::string sponsor_;
    std::string question_;
    int status_ = 1000;
    int correct_ = 3;
    int wrong_ = 1;
};

}  // namespace liveanswertest
