// The body of one settings tab: built once, then synced from the state on every frame.
#pragma once

#include <QWidget>

#include <memory>

#include "app/app.hpp"
#include "widgets/builders.hpp"

namespace quillet::view {

class SectionView : public QWidget {
  public:
    using QWidget::QWidget;
    // Sets what differs from the state, under signal blockers, so an edit in progress keeps its
    // focus and cursor.
    virtual void sync(const App& app) = 0;
};

// The body of a tab. Tabs whose body arrives with later work get an empty one.
SectionView* make_section_view(SettingsSection section, const Sink& sink, QWidget* parent);

// Whether the page frame wraps the tab's body in a vertical scroll area (the others scroll
// inside their own body).
bool section_scrolls_in_frame(SettingsSection section);

}  // namespace quillet::view
