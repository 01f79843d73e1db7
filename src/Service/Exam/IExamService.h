// The exam service: the platform's exams of a room.
//
// Guarantees: each operation answers at most once through its completion, on the UI thread; a list handed to a
// completion is valid for the call, and a receiver that keeps an entry adds a reference.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

class BaseExam;

class IExamService {
public:
    // (code, text, entries): AnchorExam entries for role 0, ViewerExam (ViewerExamEts in a secret room) for role 1.
    using ExamListCallback = std::function<void(int, std::string, const std::vector<BaseExam*>&)>;

    static constexpr int kRoleAnchor = 0;
    static constexpr int kRoleViewer = 1;
    // The room kind (the room record's dataSource) that selects the secret-room endpoints.
    static constexpr int kSecretRoomKind = 2;

    virtual ~IExamService() = default;

    // The room's exams for the anchor (role 0) or a viewer (role 1): (0, "success", list) or (code, "failed", empty).
    // Another role sends nothing and never answers.
    virtual void GetExamList(const std::string& roomId, int role, int roomKind, ExamListCallback done) = 0;
};
