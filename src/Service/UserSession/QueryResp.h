// The base of the reply records the session's and the organisation's platform queries hand to their readers.
#pragma once

class QueryResp {
public:
    virtual ~QueryResp() = default;
};
