#include "engine/scene/reflect.h"

#include "engine/core/log.h"
#include "engine/scene/game_object.h"

namespace warren {

const char* arg_kind_name(ArgKind k) {
    switch (k) {
        case ArgKind::none: return "no argument";
        case ArgKind::integer: return "an int";
        case ArgKind::number: return "a float";
        case ArgKind::boolean: return "a bool";
        case ArgKind::text: return "a string";
        case ArgKind::object: return "a scene object";
    }
    return "?";
}

namespace {
class OperationCollector final : public Reflector {
public:
    OperationCollector() { wants_operations_ = true; }
    std::vector<OperationInfo> ops;
protected:
    void visit(const char*, void*, const FieldType&, FieldRole) override {}
    void on_operation(const char* name, ArgKind arg, OperationFn fn) override { ops.push_back({name, arg, std::move(fn)}); }
};
}  // namespace

std::vector<OperationInfo> operations_of(Component& c) {
    OperationCollector col;
    c.reflect(col);
    return std::move(col.ops);
}

OperationInfo find_operation(Component& c, std::string_view name) {
    for (auto& op : operations_of(c))
        if (op.name == name) return op;
    return {};
}

bool Binding::invoke() const {
    GameObject* o = target.get();
    if (!o) {
        Log::error(str("binding ", component, ".", operation, ": its target is gone"));
        return false;
    }
    Component* c = o->get_component(component);
    if (!c) {
        Log::error(str("binding ", component, ".", operation, ": ", o->path(), " has no ", component));
        return false;
    }
    OperationInfo op = find_operation(*c, operation);
    if (!op.fn) {
        Log::error(str("binding ", component, ".", operation, ": no such operation"));
        return false;
    }
    op.fn(arg);
    return true;
}

}  // namespace warren
