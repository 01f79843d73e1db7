// The chat-room service as the login road and the IM receiver use it.
//
// Threads: UI thread only, except onGroupReportMessage and onGroupTipsMessage, which the media library's IM threads
// call; they hand their work to the UI thread themselves.
#pragma once

class IChatRoom {
public:
    virtual ~IChatRoom() = default;

    // Asks the map service for the client's province, city and area code and keeps them; failures are only logged.
    virtual void FetchCurrentLocation() = 0;
    // A group report of the IM layer: its type, the group id and its data text.
    virtual void onGroupReportMessage(int reportType, const char* groupId, const char* data) = 0;
    // A group tips message of the IM layer: the group id, the tips type and the member count.
    virtual void onGroupTipsMessage(const char* groupId, int evtType, int count) = 0;
};
