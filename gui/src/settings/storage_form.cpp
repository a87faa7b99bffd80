// The Storage tab's form: the disk guard's texts and its low-space switch.
#include "settings/storage_form.hpp"

#include <utility>

namespace quillet {
namespace {

constexpr std::size_t index_of(StorageField field) {
    return field == StorageField::MinFreeBytes ? 0 : field == StorageField::MarginBytes ? 1 : 2;
}

}  // namespace

const std::string& storage_field_text(const StorageForm& form, StorageField field) {
    return form.texts[index_of(field)];
}

void set_storage_field(StorageForm& form, StorageField field, std::string text) {
    form.texts[index_of(field)] = std::move(text);
}

void set_allow_low_add(StorageForm& form, bool allow) {
    form.allow_low_add = allow;
    form.on_low_other.reset();
}

}  // namespace quillet
