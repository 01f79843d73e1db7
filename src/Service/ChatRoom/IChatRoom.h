// The chat-room service as the login road uses it.
//
// Threads: UI thread only.
#pragma once

class IChatRoom {
public:
    virtual ~IChatRoom() = default;

    // Asks the map service for the client's province, city and area code and keeps them; failures are only logged.
    virtual void FetchCurrentLocation() = 0;
};
