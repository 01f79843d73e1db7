// An access object: the parsed "acl" rules of one control, applied with a token.
//
// Threads: UI thread only.
#pragma once

class IAclToken;

class IAclObject {
public:
    virtual ~IAclObject() = default;
    virtual void Apply(IAclToken* token) = 0;
};
