// The questionnaire service: the platform's questionnaires ("intg") of a room.
//
// Guarantees: each operation answers at most once through its completion, on the UI thread; a list handed to a
// completion is valid for the call, and a receiver that keeps an entry adds a reference.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

class AnchorQue;
class ViewerQue;

class IQueService {
public:
    using AnchorQueListCallback = std::function<void(int, std::string, const std::vector<AnchorQue*>&)>;
    using ViewerQueListCallback = std::function<void(int, std::string, const std::vector<ViewerQue*>&)>;

    virtual ~IQueService() = default;

    // The anchor's questionnaires of the room: (0, "success", list) or (code, "failed", empty).
    virtual void GetAnchorQueList(const std::string& roomId, AnchorQueListCallback done) = 0;
    // The questionnaires pushed to the room, for a viewer; the same answers.
    virtual void GetViewerQueList(const std::string& roomId, ViewerQueListCallback done) = 0;
};
