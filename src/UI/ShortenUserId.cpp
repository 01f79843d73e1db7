/*
 * Keeps only the tail of a long id, so 16 bytes come out as 18.
 */
#include "UI/ShortenUserId.h"

namespace {
constexpr size_t kKeptBytes = 15;
}  // namespace

std::string ShortenUserId(const std::string& userId) {
    if (userId.size() <= kKeptBytes) return userId;
    return "..." + userId.substr(userId.size() - kKeptBytes);
}
