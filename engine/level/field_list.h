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

}  // namespace warren
