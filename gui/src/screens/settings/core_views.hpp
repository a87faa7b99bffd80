// The Connection and Session tabs: the daemon's paths, address and network block, and the
// engine's limits, both over the one CoreForm.
#pragma once

#include <array>
#include <vector>

#include "screens/settings/section_view.hpp"
#include "screens/settings/settings_widgets.hpp"

namespace quillet::view {

// A labelled field of the core form with the "env-locked" marker.
class CoreFieldRow final : public QWidget {
  public:
    CoreFieldRow(CoreField field, const char* placeholder, bool translate_placeholder,
                 const Sink& sink, QWidget* parent);
    void sync(const App& app);
    QLineEdit* input() const { return field_->input(); }

  private:
    CoreField field_id_;
    const char* placeholder_;
    bool translate_placeholder_;
    LabeledField* field_;
};

class ConnectionView final : public SectionView {
  public:
    ConnectionView(const Sink& sink, QWidget* parent);
    void sync(const App& app) override;

  private:
    std::vector<CoreFieldRow*> rows_;
    ToneLabel* network_heading_;
    std::array<SyncedCheckBox*, 3> flags_{};
    ToneLabel* blocklist_;
    QPushButton* refresh_blocklist_;
    LabeledValueRow* profile_;
    LabeledValueRow* config_path_;
};

class SessionView final : public SectionView {
  public:
    SessionView(const Sink& sink, QWidget* parent);
    void sync(const App& app) override;

  private:
    std::vector<CoreFieldRow*> rows_;
    SyncedCheckBox* seed_mode_;
    SyncedCheckBox* queue_;
};

}  // namespace quillet::view
