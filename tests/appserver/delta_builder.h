// Deltas for the server's apply tests.
#pragma once

#include <string>
#include <vector>

#include "kestrow_remote.pb.h"

namespace kestrow::testing {

namespace v1 = kestrow::remote::v1;

inline v1::FieldValue Int(std::int64_t value) {
    v1::FieldValue v;
    v.set_integer(value);
    return v;
}
inline v1::FieldValue Real(double value) {
    v1::FieldValue v;
    v.set_real(value);
    return v;
}
inline v1::FieldValue Text(const std::string& value) {
    v1::FieldValue v;
    v.set_value(value);
    return v;
}
inline v1::FieldValue Null() {
    v1::FieldValue v;
    v.mutable_null();
    return v;
}

// A Delta over the fields id, name and qty, or over the fields named.
class TDeltaBuilder {
  public:
    // Delegates to the named-field constructor, so each row given to Modify, Insert or Delete
    // lines up with id, name and qty in that order.
    TDeltaBuilder() : TDeltaBuilder({"id", "name", "qty"}) {}
    explicit TDeltaBuilder(const std::vector<std::string>& names) {
        for (const std::string& name : names) delta_.add_fields()->set_name(name);
    }
    // Walks before by index and reads after at the same index, so after needs at least as many
    // values as before.
    TDeltaBuilder& Modify(std::vector<v1::FieldValue> before, std::vector<v1::FieldValue> after) {
        v1::Change* change = delta_.add_changes();
        change->set_kind(v1::CHANGE_MODIFY);
        for (std::size_t i = 0; i < before.size(); ++i) {
            *change->add_old_values() = before[i];
            *change->add_new_values() = after[i];
            // A field counts as changed when the serialized values differ, so Text("x") against
            // Text("y") gives true and Int(1000) against Int(1000) gives false.
            change->add_changed(before[i].SerializeAsString() != after[i].SerializeAsString());
        }
        return *this;
    }
    // Only new values are filled and no changed flags are set, since an inserted row has nothing
    // to compare against.
    TDeltaBuilder& Insert(std::vector<v1::FieldValue> values) {
        v1::Change* change = delta_.add_changes();
        change->set_kind(v1::CHANGE_INSERT);
        for (const auto& value : values) *change->add_new_values() = value;
        return *this;
    }
    // Only old values are filled, for the same reason.
    TDeltaBuilder& Delete(std::vector<v1::FieldValue> values) {
        v1::Change* change = delta_.add_changes();
        change->set_kind(v1::CHANGE_DELETE);
        for (const auto& value : values) *change->add_old_values() = value;
        return *this;
    }
    // Returns a reference to the builder's own Delta, valid only while the builder lives.
    const v1::Delta& Delta() const { return delta_; }

  private:
    v1::Delta delta_;
};

}  // namespace kestrow::testing
