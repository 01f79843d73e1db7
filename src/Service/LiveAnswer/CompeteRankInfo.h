// The ranks of a competition quiz: of its players (SingleRankInfo) and of its teams (TeamRankInfo). Counted (RefObj)
// records; the list entries are plain values in source order.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>
#include <vector>

#include "base/RefObj.h"

struct PersonRankItem {
    int rank = 0;
    std::string headImg;
    std::string name;
    int score = 0;
};

class SingleRankInfo : public base::RefObj {
public:
    std::vector<PersonRankItem> list;
};

struct TeamRankItem {
    int rank = 0;
    std::string teamHeadImg;
    std::string teamId;
    std::string teamName;
    int averageScore = 0;
    int teamPersons = 0;
    bool isHaveMemberAnswer = false;
};

class TeamRankInfo : public base::RefObj {
public:
    std::string award;
    int firstTeamCount = 0;
    std::vector<TeamRankItem> list;
};
