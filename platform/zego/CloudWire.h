// The Zego cloud's service calls and pushes at the loopback hub server, as the process side (zego/RemoteCloud.h) and
// the server side (zego/CloudService.h) both speak them: the operation and key names of their JSON headers, and a
// stream record's form there. Frames travel as raw I420 bytes, sound as one Opus packet with its number and capture
// time, side information as its raw bytes.
//
// Threads: plain constants and functions; any thread.
#pragma once

#include <json/value.h>

#include <optional>

#include "sound/SoundPacket.h"
#include "zego/CloudStream.h"

namespace zego::cloudwire {

// The layer's hub name, under which the hub server runs the cloud's service.
inline constexpr char kLayer[] = "zego";

// Operations ("op"): calls of a process, each answered; "frame", "sound" and "side" are also what the server pushes to
// players.
inline constexpr char kOp[] = "op";
inline constexpr char kPublish[] = "publish";
inline constexpr char kUnpublish[] = "unpublish";
inline constexpr char kUnpublishAll[] = "unpublishAll";
inline constexpr char kStreamsIn[] = "streamsIn";
inline constexpr char kFind[] = "find";
inline constexpr char kPlay[] = "play";
inline constexpr char kStopPlay[] = "stopPlay";
inline constexpr char kStopAllPlays[] = "stopAllPlays";
inline constexpr char kFrame[] = "frame";
inline constexpr char kSound[] = "sound";
inline constexpr char kSide[] = "side";
inline constexpr char kReset[] = "reset";  // ends this process's streams and plays

// Keys.
inline constexpr char kSink[] = "sink";  // the process's number for one of its parties
inline constexpr char kStream[] = "stream";
inline constexpr char kStreamId[] = "streamId";
inline constexpr char kRoom[] = "room";
inline constexpr char kType[] = "type";
inline constexpr char kWidth[] = "width";
inline constexpr char kHeight[] = "height";
inline constexpr char kTimestamp[] = "ts";
inline constexpr char kNumber[] = "num";  // a sound frame's number ("seq" is the wire's own)
inline constexpr char kCode[] = "code";
inline constexpr char kEnded[] = "ended";
inline constexpr char kStreams[] = "streams";

Json::Value StreamJson(const CloudStream& stream);
// Null when the value is no stream record.
std::optional<CloudStream> StreamOf(const Json::Value& value);
// A sound frame of a "sound" call or push (its number and time in the header, the Opus packet in the bytes); null
// for an empty or oversized packet.
std::optional<sound::Packet> SoundOf(const Json::Value& header, const std::string& bytes);

}  // namespace zego::cloudwire
