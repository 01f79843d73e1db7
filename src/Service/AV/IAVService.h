// The audio/video service's interface as the session and the login manager use it: stop the current audio/video
// work before a user's data is prepared, start it again for the logged-in user. The service itself keeps the
// devices, roles and streams; it also serves as the user data of the SDK's device-change notices.
//
// Threads: call from the UI thread. Each completion runs once, on the UI thread.
#pragma once

#include <functional>
#include <string>

class IAVService {
public:
    // (code, text): code 0 is success.
    using ResultCallback = std::function<void(int, const std::string&)>;

    virtual ~IAVService() = default;

    // Stops the current audio/video work on the audio/video thread; `done` runs once, on the UI thread.
    virtual void Stop(ResultCallback done) = 0;
    // Starts the audio/video service for the logged-in user; `done` runs once, on the UI thread.
    virtual void Start(ResultCallback done) = 0;
};
