// Copying messages (the payload is duplicated) and the connection epoch of a message.
#include "messages/message.hpp"

namespace quillet {

Message::Message() : Message(msg::Ignore{}) {}

Message::Message(const Message& other)
    : kind_(other.kind_), payload_(other.payload_ ? other.payload_->clone() : nullptr) {}

Message& Message::operator=(const Message& other) {
    if (this != &other) {
        kind_ = other.kind_;
        payload_ = other.payload_ ? other.payload_->clone() : nullptr;
    }
    return *this;
}

namespace {

template <class T>
std::uint64_t* epoch_of(T& payload) {
    if constexpr (ConnectionBound<T>) {
        return &payload.epoch;
    } else {
        return nullptr;
    }
}

// The epoch field of the message's payload, when its kind has one.
std::uint64_t* epoch_field(Message& message) {
    switch (message.kind()) {
#define QUILLET_EPOCH_FIELD(name)                          \
    case MessageKind::name:                                \
        if (auto* payload = message.get_if<msg::name>()) { \
            return epoch_of(*payload);                     \
        }                                                  \
        return nullptr;
        QUILLET_MESSAGE_VARIANTS(QUILLET_EPOCH_FIELD, QUILLET_EPOCH_FIELD)
#undef QUILLET_EPOCH_FIELD
    }
    return nullptr;
}

}  // namespace

std::optional<std::uint64_t> message_epoch(const Message& message) {
    // The lookup only reads through the pointer it finds.
    if (const std::uint64_t* epoch = epoch_field(const_cast<Message&>(message))) {
        return *epoch;
    }
    return std::nullopt;
}

void set_message_epoch(Message& message, std::uint64_t epoch) {
    if (std::uint64_t* field = epoch_field(message)) {
        *field = epoch;
    }
}

}  // namespace quillet
