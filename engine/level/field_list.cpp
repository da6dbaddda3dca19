#include "engine/level/field_list.h"

namespace warren {

namespace {
class SlotCollector final : public Reflector {
public:
    SlotCollector() { wants_rules_ = true; }
    std::vector<FieldSlot> slots;

protected:
    void on_rule(const FieldRule& rule) override { slots.back().rule = rule; }
    void visit(const char* name, void* value, const FieldType& type, FieldRole role) override {
        slots.push_back({name, value, &type, role});
    }
};
}  // namespace

std::vector<FieldSlot> fields_of(Component& component) {
    SlotCollector c;
    component.reflect(c);
    return std::move(c.slots);
}

std::vector<FieldSlot> fields_of_record(const FieldType& record_type, void* record) {
    SlotCollector c;
    record_type.reflect_record(record, c);
    return std::move(c.slots);
}

}  // namespace warren
