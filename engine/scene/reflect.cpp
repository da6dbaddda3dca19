#include "engine/scene/reflect.h"

#include <algorithm>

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
        case ArgKind::vector2: return "a 2-vector";
        case ArgKind::vector3: return "a vector";
    }
    return "?";
}

const OperationArgs k_no_arguments;

void Operation::call_copied(Component& c, std::span<const OperationArg> a) const {
    thunk_(*this, c, OperationArgs(a.begin(), a.end()));
}

std::string arg_kinds_text(std::span<const ArgKind> kinds) {
    if (kinds.empty()) return arg_kind_name(ArgKind::none);
    std::string out;
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (i) out += i + 1 == kinds.size() ? " and " : ", ";
        out += arg_kind_name(kinds[i]);
    }
    return out;
}

namespace {

bool holds_bindings(const FieldType& t) {
    return t.kind == FieldKind::binding || (t.kind == FieldKind::list && t.element->kind == FieldKind::binding);
}

// Collects the operations one component declares, checking that each is
// declared for the component itself and that what it invokes is a Binding field.
class OperationCollector final : public Reflector {
public:
    explicit OperationCollector(const Component& c) : component_(c) { wants_operations_ = true; }
    std::vector<Operation> ops;
    std::vector<std::string> binding_fields;

    void finish() {
        for (Operation& op : ops) {
            auto unknown = [&](const std::string& f) {
                if (std::find(binding_fields.begin(), binding_fields.end(), f) != binding_fields.end()) return false;
                Log::error(str(component_.type_name(), ".", op.name, " is declared to invoke ", f,
                               ", which is not a Binding field of ", component_.type_name()));
                return true;
            };
            op.invokes.erase(std::remove_if(op.invokes.begin(), op.invokes.end(), unknown), op.invokes.end());
        }
    }

protected:
    void visit(const char* name, void*, const FieldType& type, FieldRole) override {
        if (holds_bindings(type)) binding_fields.emplace_back(name);
    }
    void on_operation(Operation op, const Component* self) override {
        last_ = nullptr;
        if (self != &component_) {
            Log::error(str(component_.type_name(), ".", op.name,
                           " is declared for another component than the one reflecting it; it cannot be called"));
            return;
        }
        ops.push_back(std::move(op));
        last_ = &ops.back();
    }
    void on_invokes(const char* field) override {
        if (last_) last_->invokes.emplace_back(field);
    }

private:
    const Component& component_;
    Operation* last_ = nullptr;
};

std::vector<Operation> collect_operations(const Component& c) {
    OperationCollector col(c);
    const_cast<Component&>(c).reflect(col);
    col.finish();
    return std::move(col.ops);
}

}  // namespace

const std::vector<Operation>& operations_of(const Component& c) {
    if (const ComponentClass* k = c.component_class()) {
        if (!k->operations_built) {
            k->operations = collect_operations(c);
            k->operations_built = true;
        }
        return k->operations;
    }
    // Not attached yet, so of no known class: a table of its own, each time.
    static std::vector<Operation> loose;
    loose = collect_operations(c);
    return loose;
}

const Operation* find_operation(const Component& c, std::string_view name) {
    for (const Operation& op : operations_of(c))
        if (op.name == name) return &op;
    return nullptr;
}

namespace {
int g_binding_depth = 0;  // bindings being called, one inside another
// Calls at this depth or deeper are refused: k_max_binding_depth, or 0 once
// the limit was hit, so that every call is dropped until the outermost returns.
int g_depth_limit = k_max_binding_depth;

// Finds the target's component and operation by name and keeps them, or
// says why not. Out of line: the call that finds them kept needs none of it.
[[gnu::noinline]] Component* resolve_binding(const Binding& b) {
    b.resolved_component.reset();
    b.resolved_operation = nullptr;
    GameObject* o = b.target.get();
    if (!o) {
        Log::error(str("binding ", b.component, ".", b.operation, ": its target is gone"));
        return nullptr;
    }
    Component* c = o->get_component(b.component);
    if (!c) {
        Log::error(str("binding ", b.component, ".", b.operation, ": ", o->path(), " has no ", b.component));
        return nullptr;
    }
    const Operation* op = find_operation(*c, b.operation);
    if (!op) {
        Log::error(str("binding ", b.component, ".", b.operation, ": no such operation"));
        return nullptr;
    }
    b.resolved_component = Ref<Component>(c);
    b.resolved_target = b.target;
    b.resolved_operation = op;
    return c;
}

[[gnu::noinline]] bool refuse_too_deep(const Binding& b, const Component& c) {
    if (g_depth_limit == 0) return false;
    g_depth_limit = 0;
    // Said once for each operation of the component the circle reached,
    // however often it is set off (a broken button clicked again and again).
    c.warn_once({"binding too deep", reinterpret_cast<uintptr_t>(b.resolved_operation)}, "binding ", b.component, ".",
                b.operation, ": bindings called from bindings more than ", k_max_binding_depth,
                " deep call each other in a circle; the rest of this chain of calls is dropped");
    return false;
}

struct DepthScope {
    DepthScope() { ++g_binding_depth; }
    ~DepthScope() {
        if (--g_binding_depth == 0) g_depth_limit = k_max_binding_depth;
    }
};

}  // namespace

bool Binding::invoke() const {
    // A component never moves to another object, so while it lives it is
    // still on the target it was found on. One destroyed this frame is still
    // called until its farewell at the end of the frame.
    Component* c = resolved_component.get();
    if (!c || c->farewelled() || resolved_target.index() != target.index() ||
        resolved_target.generation() != target.generation()) [[unlikely]] {
        c = resolve_binding(*this);
        if (!c) return false;
    }
    if (g_binding_depth >= g_depth_limit) [[unlikely]] return refuse_too_deep(*this, *c);
    DepthScope depth;
    // Nothing of this binding is read after the call: the call may change it.
    resolved_operation->call(*c, args);
    return true;
}

}  // namespace warren
