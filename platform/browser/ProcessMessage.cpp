// Process messages.
#include "browser/ProcessMessage.h"

namespace browser {

// Makes a message that starts with no arguments; the caller fills them in.
std::shared_ptr<ProcessMessage> ProcessMessage::Create(const std::string& name) {
    return std::make_shared<ProcessMessage>(name);
}

}  // namespace browser
