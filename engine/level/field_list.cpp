/*
 * Lists an object's fields by running its reflect function with a collecting Reflector, then walks
 * that list to check design values against their rules. The slots point into the live object
 * rather than copying it, so they must not outlive it. Lists and records are walked recursively,
 * each level lengthening the path that begins a warning.
 */
#include "engine/level/field_list.h"

#include "engine/core/log.h"

namespace warren {

namespace {
class SlotCollector final : public Reflector {
public:
    SlotCollector() { wants_rules_ = true; }
    std::vector<FieldSlot> slots;

protected:
    // A rule belongs to the field visited just before it, so at least one visit must come first.
    void on_rule(const FieldRule& rule) override { slots.back().rule = rule; }
    void visit(const char* name, void* value, const FieldType& type, FieldRole role) override {
        slots.push_back({name, value, &type, role});
    }
};
void rule_warnings(const std::vector<FieldSlot>& slots, const std::string& prefix, std::vector<std::string>& out);

// Appends a warning for each number under `value` that breaks the rule; `where` is its path so
// far.
void value_rule_warnings(void* value, const FieldType& t, const FieldRule& rule, const std::string& where,
                         std::vector<std::string>& out) {
    auto say = [&](const std::string& at, double v) {
        if (!rule.is_sensible(v)) out.push_back(at + ": " + rule.message(v, str(v)));
    };
    switch (t.kind) {
        case FieldKind::int32: say(where, *static_cast<int32_t*>(value)); return;
        case FieldKind::float32: say(where, *static_cast<float*>(value)); return;
        case FieldKind::vector2: {
            const Vector2& v2 = *static_cast<Vector2*>(value);
            say(str(where, "[0]"), v2.x);
            say(str(where, "[1]"), v2.y);
            return;
        }
        case FieldKind::vector3:
            for (int i = 0; i < 3; ++i) say(str(where, "[", i, "]"), (*static_cast<Vector3*>(value))[i]);
            return;
        case FieldKind::list:
            // Elements share the list's rule: the y of the third vector in "T.points" is reported
            // as "T.points[2][1]".
            for (size_t i = 0; i < t.list_size(value); ++i)
                value_rule_warnings(t.list_at(value, i), *t.element, rule, str(where, "[", i, "]"), out);
            return;
        // The fields of a record bring their own rules, so the one passed in is not applied to
        // them.
        case FieldKind::record: rule_warnings(fields_of_record(t, value), where + ".", out); return;
        default: return;
    }
}

void rule_warnings(const std::vector<FieldSlot>& slots, const std::string& prefix, std::vector<std::string>& out) {
    for (const FieldSlot& f : slots)
        if (f.role == FieldRole::design) value_rule_warnings(f.value, *f.type, f.rule, prefix + f.name, out);
}

}  // namespace

void field_rule_warnings(Component& component, std::vector<std::string>& out) {
    rule_warnings(fields_of(component), std::string(component.type_name()) + ".", out);
}

std::vector<FieldSlot> fields_of(Component& component) {
    SlotCollector c;
    component.reflect(c);
    // Returning a member of a local would copy the vector without the explicit move.
    return std::move(c.slots);
}

std::vector<FieldSlot> fields_of_record(const FieldType& record_type, void* record) {
    SlotCollector c;
    record_type.reflect_record(record, c);
    return std::move(c.slots);
}

}  // namespace warren
