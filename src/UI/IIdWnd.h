// A window interface with a text id fixed at construction: the name under which the window registry's group of the
// window's class keeps it.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "UI/IWnd.h"

class IIdWnd : public IWnd {
public:
    explicit IIdWnd(std::string id) : id_(std::move(id)) {}
    virtual std::string GetId() const { return id_; }

private:
    const std::string id_;
};
