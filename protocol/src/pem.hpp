// A small reader of the PEM textual encoding (RFC 7468): labelled base64 sections in a text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillet/base/result.hpp"

namespace quillet::pem {

struct Section {
    std::string label;
    std::string der;
};

// Reads sections from the start of text one at a time. Text outside sections is skipped.
class Reader {
  public:
    explicit Reader(std::string_view text) : rest_(text) {}

    // The next section, no value at the end of the text, or the fault of a section that
    // cannot be read.
    Result<std::optional<Section>> next();

  private:
    std::string_view rest_;
};

}  // namespace quillet::pem
