// The live back end's endpoints and the live token the SDK server tests use against the loopback server.
#pragma once

namespace onair_test::backend {

inline constexpr char kLargePath[] = "/live/largeLive/getConfig.do";
inline constexpr char kConfigPath[] = "/live/config/getConfig.do";
inline constexpr char kAnalyticsPath[] = "/live/config/bruried/getConfig.do";
inline constexpr char kIpPath[] = "/service/getIpInfo2.php";
inline constexpr char kEnterPath[] = "/live/sdk/entryLiveRoom.do";
inline constexpr char kEnterAnchorPath[] = "/live/sdk/entryLiveRoomAnchor.do";
inline constexpr char kLeavePath[] = "/live/sdk/leaveLiveRoom.do";
inline constexpr char kLeaveAnchorPath[] = "/live/sdk/leaveLiveRoomAnchor.do";
inline constexpr char kApplyPath[] = "/live/sdk/applyPushStream.do";
inline constexpr char kChangeAnchorPath[] = "/live/sdk/changeAnchor.do";
inline constexpr char kRoomStatusPath[] = "/live/sdk/roomStatus.do";
inline constexpr char kStartPushPath[] = "/live/sdk/startPush2.do";
// The stop report goes to the pause endpoint too.
inline constexpr char kStopPushPath[] = "/live/sdk/pausePush2.do";
inline constexpr char kMonitorLogPath[] = "/up/upload/uploadMonitorLog.do";
// Cloud recording, and the audience monitor (its stop goes to the same endpoint).
inline constexpr char kRecordStartPath[] = "/live/sdk/live/stream_record_start.do";
inline constexpr char kRecordEndPath[] = "/live/sdk/live/stream_record_end.do";
inline constexpr char kMonitorPath[] = "/live/sdk/applyMonitor.do";
// The room engine's vendor token request, and an answer with the vendor's application id and key
// ({"zego":{"appId":"1","key":"0x01,0x02"}} in base64).
inline constexpr char kRtcTokenPath[] = "/live/sdk/getRtcTokenStr.do";
inline constexpr char kRtcTokenReply[] =
    R"({"code":"0","data":{"tokenStr":"eyJ6ZWdvIjp7ImFwcElkIjoiMSIsImtleSI6IjB4MDEsMHgwMiJ9fQ=="}})";
// A live token the library reads: token, application id, user signature and the IM group prefix.
inline constexpr char kTokenText[] = "tok1;1400000001;sig-secret-1;biz_";

}  // namespace onair_test::backend
