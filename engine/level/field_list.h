#pragma once
// The reflected fields of a component or record, in declaration order: what
// the level reader and the dumper walk.

#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

struct FieldSlot {
    const char* name;
    void* value;
    const FieldType* type;
    FieldRole role;
    FieldRule rule{};  // designer fields: what the field takes (empty: anything of its type)
};

std::vector<FieldSlot> fields_of(Component& component);
std::vector<FieldSlot> fields_of_record(const FieldType& record_type, void* record);

// What the rules of the component's designer fields say about the values it
// holds now, one line for each number outside its rule:
// "RigidBody.mass: expected above 0 kg, got -1". The loader says the same of
// a level's values, with their lines, as it reads them; this is for
// components made or changed by code.
void field_rule_warnings(Component& component, std::vector<std::string>& out);

}  // namespace warren
