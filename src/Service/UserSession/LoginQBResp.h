// The reply records of the platform logins: the account login's fields, and the token login's with the app.
// They live only during the call of the login chain's completion; the chain copies what it keeps.
#pragma once

#include <string>

#include "Service/UserSession/QueryResp.h"

class LoginQBResp : public QueryResp {
public:
    std::string userId;
    std::string sid;
    std::string enterpriseId;
    std::string enterpriseName;
    std::string boundEmplId;
    std::string boundEmplName;
    std::string mobilePhone;
};

class LoginQBRespToken : public LoginQBResp {
public:
    std::string appId;
    std::string appName;
};
