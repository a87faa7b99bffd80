// The Hungarian catalogue: the map from English source texts and the compiled-in text it loads.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillet {

// Map from English source text to Hungarian text.
struct CatalogueHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};
using Catalogue = std::unordered_map<std::string, std::string, CatalogueHash, std::equal_to<>>;

// The catalogue built from the compiled-in Hungarian text.
Catalogue load_catalogue();
// The catalogue of a TOML text of "source" = "translation" entries; empty when the text does not
// parse or any value is not a string.
Catalogue parse_catalogue(std::string_view toml_text);
// The compiled-in Hungarian text itself.
std::string_view hungarian_catalogue_text();

}  // namespace quillet
