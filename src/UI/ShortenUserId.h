// How the room's windows show a user id: a UTF-8 text of fewer than 16 bytes unchanged, a longer one as "..."
// followed by its last 15 bytes (user ids are ASCII, so bytes are characters).
#pragma once

#include <string>

std::string ShortenUserId(const std::string& userId);
