// Secret masking of URLs, form bodies, JSON texts and proxies before they reach a log.
#include <gtest/gtest.h>

#include "base/SecretMask.h"

namespace {

TEST(SecretMaskTest, MaskValueShowsFourCharactersThenStars) {
    EXPECT_EQ(base::MaskValue("abcdefgh"), "abcd***");
    EXPECT_EQ(base::MaskValue("ab"), "ab***");
    EXPECT_EQ(base::MaskValue(""), "");
    EXPECT_EQ(base::MaskValue("密码很长的值"), "密码很长***");
}

TEST(SecretMaskTest, MasksEveryNamedValueAndNothingElse) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://h/x.do?a=1&sid=SESSION123&os=66", "https://h/x.do?a=1&sid=SESS***&os=66"},
        {"token=abcdefg&userSig=XYZ12345&name=bob", "token=abcd***&userSig=XYZ1***&name=bob"},
        {"loginInfo=Zm9vYmFy&verCode=123456&password=secret1&encryptCode=qqqqqq",
         "loginInfo=Zm9v***&verCode=1234***&password=secr***&encryptCode=qqqq***"},
        {"mysid=keepme&sidx=keep", "mysid=keepme&sidx=keep"},
        {R"({"code":0,"data":{"sid":"S123456","user":{"token" : "T9876543"}},"n":"sid"})",
         R"({"code":0,"data":{"sid":"S123***","user":{"token" : "T987***"}},"n":"sid"})"},
        {R"({"verCode": 123456, "x": [{"password":"p@ss\"word"}]})",
         R"({"verCode": 1234***, "x": [{"password":"p@ss***"}]})"},
        {"url:https://h/a?sid=ABCDEFG\nbody:token=QWERTYU", "url:https://h/a?sid=ABCD***\nbody:token=QWER***"},
        {"https://m/v3/ip?key=0f1e2d3c4b5a&x=1", "https://m/v3/ip?key=0f1e***&x=1"},
        {"roomId=R1&secretValue=a%26b%3Dc%20%E5%AF%86", "roomId=R1&secretValue=a%26***"},
        {"monkey=kept&keys=kept", "monkey=kept&keys=kept"},
        {"sid=", "sid="},
        {"no secrets here", "no secrets here"},
    };
    for (const auto& c : cases) EXPECT_EQ(base::MaskSecrets(c.in), c.out) << c.in;
}

TEST(SecretMaskTest, MasksProxyUserAndPassword) {
    EXPECT_EQ(base::MaskProxy("http://alice:wonderland@10.0.0.1:8080"), "http://alic***:wond***@10.0.0.1:8080");
    EXPECT_EQ(base::MaskProxy("bob:builder@proxy"), "bob***:buil***@proxy");
    EXPECT_EQ(base::MaskProxy("http://proxy:3128"), "http://proxy:3128");
}

TEST(SecretMaskTest, NamesTableHoldsTheSecretNames) {
    for (const char* n :
         {"sid", "token", "userSig", "loginInfo", "verCode", "password", "encryptCode", "key", "secretValue"}) {
        EXPECT_TRUE(base::IsSecretName(n)) << n;
    }
    EXPECT_FALSE(base::IsSecretName("os"));
}

TEST(SecretMaskTest, ConfigurationCopiesMaskEverySecretSetting) {
    struct Case {
        const char* key;
        bool secret;
    } cases[] = {
        {"login.curPwd", true},
        {"login.pwdKey", true},
        {"server.quibra.signKey", true},
        {"ytxsdk.appToken", true},
        {"vksdk.initTokenKey", true},
        {"us.LoginQuibraToken", true},
        {"a.password", true},
        {"sid", true},
        {"x.SID", true},
        {"login.curUser", false},
        {"location.monkey", false},
        {"MF.H264.KeyframeIntervalSec", false},
        {"server.quibra.app.host", false},
        {"a.keys", false},
    };
    for (const auto& c : cases) EXPECT_EQ(base::IsSecretSettingName(c.key), c.secret) << c.key;

    const std::string text =
        "# login.curPwd=commented\n"
        "login.curPwd=Sup3rSecretValue\r\n"
        "  server.quibra.signKey = Abcdefgh\n"
        "login.curUser=amy\n"
        "login.pwdKey=\n"
        "not a setting\n"
        "ytxsdk.appToken=密码很长的值";
    EXPECT_EQ(base::MaskConfigSecrets(text),
              "# login.curPwd=commented\n"
              "login.curPwd=Sup3***\r\n"
              "  server.quibra.signKey =Abcd***\n"
              "login.curUser=amy\n"
              "login.pwdKey=\n"
              "not a setting\n"
              "ytxsdk.appToken=密码很长***");
    EXPECT_EQ(base::MaskConfigSecrets(""), "");
}

}  // namespace
