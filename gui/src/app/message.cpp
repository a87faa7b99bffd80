// Copying messages: the payload is duplicated.
#include "app/message.hpp"

namespace quillet {

Message::Message() : Message(msg::Ignore{}) {}

// The payload is cloned, so taking one message's contents leaves its copy intact; a message with
// no payload gives a copy with none.
Message::Message(const Message& other)
    : kind_(other.kind_), payload_(other.payload_ ? other.payload_->clone() : nullptr) {}

Message& Message::operator=(const Message& other) {
    if (this != &other) {
        kind_ = other.kind_;
        payload_ = other.payload_ ? other.payload_->clone() : nullptr;
    }
    return *this;
}

}  // namespace quillet
