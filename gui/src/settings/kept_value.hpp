// A loaded value of a choice that a settings form does not offer, kept so that a save writes it
// back as it was.
#pragma once

#include <string>

namespace quillet {

// A loaded value of a choice the form offers (an `on_success`, a hook `event`) that is none of its
// choices: an unknown name, or a value of another TOML type. It is written back exactly as loaded
// until the user picks a choice, and shown beside the choices meanwhile.
struct KeptValue {
    std::string shown;   // a string's own text, else the value's TOML source text
    std::string source;  // the value as TOML source text

    bool operator==(const KeptValue&) const = default;
};

}  // namespace quillet
