// A named message between the page side (WebKit's web process) and the view side, with its argument list.
// Threads: made on one thread and handed over whole to the receiving side.
#pragma once

#include <memory>
#include <string>

#include "browser/ListValue.h"

namespace browser {

class ProcessMessage {
public:
    static std::shared_ptr<ProcessMessage> Create(const std::string& name);
    explicit ProcessMessage(std::string name) : name_(std::move(name)) {}

    const std::string& GetName() const { return name_; }
    ListValue* GetArgumentList() { return &args_; }
    const ListValue* GetArgumentList() const { return &args_; }

private:
    std::string name_;
    ListValue args_;
};

using ProcessMessagePtr = std::shared_ptr<ProcessMessage>;

}  // namespace browser
