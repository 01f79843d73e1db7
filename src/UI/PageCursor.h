// Where a paged member list stands: the next page to ask for, whether a request is in flight, and whether a page
// shorter than a full one has ended the paging (asking for it again would only repeat it).
//
// Threads: the owner's thread.
#pragma once

class PageCursor {
public:
    explicit PageCursor(int pageSize) : pageSize_(pageSize) {}

    // Back to the first page, paging open again (a request in flight stays so).
    void Restart() {
        next_ = 0;
        ended_ = false;
    }
    // Marks a request in flight; false while one is, or once the last page has come.
    bool Begin() {
        if (loading_ || ended_) return false;
        loading_ = true;
        return true;
    }
    // A page of `count` members arrived: a full one moves on to the next page, a short one ends the paging.
    void Arrived(int count) {
        if (count >= pageSize_) {
            ++next_;
        } else {
            ended_ = true;
        }
    }
    // The request is over.
    void Done() { loading_ = false; }

    int Next() const { return next_; }
    int PageSize() const { return pageSize_; }
    bool IsLoading() const { return loading_; }

private:
    const int pageSize_;
    int next_ = 0;
    bool loading_ = false;
    bool ended_ = false;
};
