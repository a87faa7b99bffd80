// The label the set-label dialog marks, decided in the core so that the headless suites hold it.
#pragma once

#include <optional>
#include <string>

namespace quillet {

class App;

// The label every selected torrent carries (an empty text: none, the "None" row; also when
// nothing is selected); no label when they carry different ones, so that no choice the user
// never made is a key away.
std::optional<std::string> marked_label(const App& app);

}  // namespace quillet
