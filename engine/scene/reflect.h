#pragma once
// Field reflection. Each component declares its fields once, in `reflect`:
//
//   void assault57::reflect(Reflector& r) {
//       r.field("magazine_current", magazine_current);   // designer field
//       r.field("fire_rate", fire_rate).above(0).unit("s");  // with its rule
//       r.state("in_reload", in_reload);                 // private state
//       r.operation("init_weapon", this, &assault57::init_weapon);
//   }
//
// That one declaration serves level loading (designer fields only), template
// copies (designer fields only: state starts fresh), state dumps (both) and
// error messages (names and types). A FieldType is a plain descriptor of a
// C++ type; the loader, the copier and the dumper interpret it, so component
// code never sees the file format.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/field_rule.h"
#include "engine/core/block_pool.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace warren {

class GameObject;
class Component;

enum class FieldKind : uint8_t {
    boolean, int32, float32, string, vector2, vector3, quaternion,
    object_ref,     // Ref<GameObject>: "@/path" in a level, or a template "#Name"
    component_ref,  // Ref<T> for a component type T: the T on the named object
    asset,          // Asset<T>: a named entry of the level's assets section
    binding,        // Binding: a call of a public operation, bound by level data
    enumeration,    // an enum with named values
    list,           // std::vector<element>
    record,         // a struct with its own reflect(Reflector&)
};

struct FieldType {
    static FieldType of(FieldKind k, std::string n) {
        FieldType t;
        t.kind = k;
        t.name = std::move(n);
        return t;
    }
    FieldKind kind = FieldKind::boolean;
    std::string name;  // for messages: "float", "list of scene object", "RigidBody"
    // object_ref and component_ref
    Handled* (*get_ref)(const void*) = nullptr;
    void (*set_ref)(void*, Handled*) = nullptr;
    Component* (*find_component)(GameObject&) = nullptr;  // component_ref: the T on an object
    bool (*is_component)(const Handled*) = nullptr;      // component_ref: is it a T
    // asset
    const char* asset_kind = nullptr;
    // enumeration
    std::vector<std::string> enum_names;
    int (*get_enum)(const void*) = nullptr;
    void (*set_enum)(void*, int) = nullptr;
    // list
    const FieldType* element = nullptr;
    size_t (*list_size)(const void*) = nullptr;
    void (*list_resize)(void*, size_t) = nullptr;
    void* (*list_at)(void*, size_t) = nullptr;
    // record
    void (*reflect_record)(void*, class Reflector&) = nullptr;
};

// The descriptor of a C++ type; specialised below for every supported type.
template <class T, class Enable = void>
struct FieldTraits;

template <class T>
const FieldType& field_type_of() {
    static const FieldType t = FieldTraits<T>::make();
    return t;
}

// Arguments of operations called through bindings or by name. An operation
// takes its arguments in order, each of one of these kinds; one called with
// fewer than it takes gets the zero of each missing one's type (0, false, an
// empty string, no object).
enum class ArgKind : uint8_t { none, integer, number, boolean, text, object, vector2, vector3 };
// One argument: the member of its kind holds the value. The numbers share
// their storage (set the one of the kind), which keeps a binding small.
struct OperationArg {
    OperationArg() : v() {}  // all the numbers 0
    ArgKind kind = ArgKind::none;
    bool b = false;
    union {
        int32_t i;
        float f;
        Vector3 v;  // a 2-vector uses x and y
    };
    std::string s;
    Ref<GameObject> object;
};
const char* arg_kind_name(ArgKind k);
// "an int and a bool", "no argument"
std::string arg_kinds_text(std::span<const ArgKind> kinds);

// The argument kind of a parameter type; a parameter of any other type does not compile.
template <class A>
constexpr ArgKind arg_kind_of() {
    using T = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<T, int32_t>) return ArgKind::integer;
    else if constexpr (std::is_same_v<T, float>) return ArgKind::number;
    else if constexpr (std::is_same_v<T, bool>) return ArgKind::boolean;
    else if constexpr (std::is_same_v<T, std::string>) return ArgKind::text;
    else if constexpr (std::is_same_v<T, GameObject*>) return ArgKind::object;
    else if constexpr (std::is_same_v<T, Vector2>) return ArgKind::vector2;
    else if constexpr (std::is_same_v<T, Vector3>) return ArgKind::vector3;
    else static_assert(sizeof(T) == 0, "an operation's parameters are int, float, bool, string, GameObject*, Vector2 or Vector3");
}

// The value of an argument for a parameter of type A.
template <class A>
decltype(auto) arg_value(const OperationArg& a) {
    constexpr ArgKind k = arg_kind_of<A>();
    if constexpr (k == ArgKind::integer) return a.i;
    else if constexpr (k == ArgKind::number) return a.f;
    else if constexpr (k == ArgKind::boolean) return a.b;
    else if constexpr (k == ArgKind::text) return static_cast<const std::string&>(a.s);
    else if constexpr (k == ArgKind::object) return a.object.get();
    else if constexpr (k == ArgKind::vector2) return Vector2(a.v.x, a.v.y);
    else return a.v;
}

// An argument not given: every kind's zero.
inline const OperationArg k_no_argument{};
class OperationArgs;
extern const OperationArgs k_no_arguments;

// The arguments a binding gives. The first is held in the binding itself, so
// that the usual call, of one argument or none, reads nothing else and the
// binding stays small; any further ones are in a list of their own. A first
// argument of no kind is no argument.
class OperationArgs {
public:
    OperationArgs() = default;
    OperationArgs(std::initializer_list<OperationArg> args) : OperationArgs(args.begin(), args.end()) {}
    template <class It>
    OperationArgs(It first, It last) {
        for (; first != last; ++first) push_back(*first);
    }
    OperationArgs(const OperationArgs& o) : first_(o.first_), rest_(o.rest_ ? std::make_unique<Rest>(*o.rest_) : nullptr) {}
    OperationArgs(OperationArgs&&) noexcept = default;
    OperationArgs& operator=(const OperationArgs& o) {
        if (this != &o) *this = OperationArgs(o);
        return *this;
    }
    OperationArgs& operator=(OperationArgs&&) noexcept = default;

    size_t size() const { return rest_ ? 1 + rest_->size() : first_.kind != ArgKind::none; }
    bool empty() const { return size() == 0; }
    void push_back(OperationArg a) {
        if (size() == 0) first_ = std::move(a);
        else rest().push_back(std::move(a));
    }
    // Those added by growing are zeros (a first one counts once it has a kind).
    void resize(size_t n) {
        if (n == 0) first_ = OperationArg{};
        if (n <= 1) rest_.reset();
        else rest().resize(n - 1);
    }
    OperationArg& operator[](size_t i) { return i == 0 ? first_ : (*rest_)[i - 1]; }
    const OperationArg& operator[](size_t i) const { return i == 0 ? first_ : (*rest_)[i - 1]; }
    // Argument I; past the given ones, its zero.
    template <size_t I>
    const OperationArg& get() const {
        if constexpr (I == 0) return first_;
        else return rest_ && I - 1 < rest_->size() ? (*rest_)[I - 1] : k_no_argument;
    }

private:
    using Rest = block_pool::List<OperationArg>;
    Rest& rest() {
        if (!rest_) rest_ = std::make_unique<Rest>();
        return *rest_;
    }
    OperationArg first_;
    std::unique_ptr<Rest> rest_;
};

// One public operation of a component type, from its reflect. The table of a
// type's operations is built once, from the first component of the type that
// is asked for it (see operations_of), so reflect declares its operations
// unconditionally and for `this` only. Calling one costs an indirect call and
// a member-function call: no look-up, no allocation (but for game code
// handing loose arguments to one of two or more, which are copied first).
class Operation {
public:
    std::string name;
    std::vector<ArgKind> args;  // the kinds of its arguments, in order; none for most
    // The Binding fields (a Binding or a list of them) of the same component
    // that a call of this operation calls: a button's click calls on_click.
    // The loader follows them to refuse bindings that call each other in a circle.
    std::vector<std::string> invokes;

    // `c` is a component of the type whose table this is. Arguments past
    // the given ones are their type's zero; ones past those it takes are not read.
    void call(Component& c, const OperationArgs& a) const { thunk_(*this, c, a); }
    void call(Component& c, std::span<const OperationArg> a) const {
        if (args.empty()) thunk_(*this, c, k_no_arguments);
        else call_copied(c, a);
    }
    // Its first argument alone.
    void call(Component& c, const OperationArg& a) const { call(c, std::span<const OperationArg>(&a, 1)); }

    template <class C, class... A>
    static Operation of_member(const char* name, void (C::*fn)(A...)) {
        using F = void (C::*)(A...);
        static_assert(sizeof(F) <= sizeof(fn_), "a member-function pointer larger than two words");
        Operation op;
        op.name = name;
        op.args = {arg_kind_of<A>()...};
        std::memcpy(op.fn_, &fn, sizeof(F));
        op.thunk_ = &call_member<C, F, A...>;
        return op;
    }

private:
    template <class C, class F, class... A>
    static void call_member(const Operation& op, Component& c, const OperationArgs& a) {
        F fn;
        std::memcpy(&fn, op.fn_, sizeof(F));
        C& self = static_cast<C&>(c);
        (void)a;  // read by no operation without arguments
        [&]<size_t... I>(std::index_sequence<I...>) {
            (self.*fn)(arg_value<A>(a.template get<I>())...);
        }(std::index_sequence_for<A...>{});
    }
    // Game code calling by name: copied into the form a binding holds.
    void call_copied(Component& c, std::span<const OperationArg> a) const;
    void (*thunk_)(const Operation&, Component&, const OperationArgs&) = nullptr;
    alignas(void*) unsigned char fn_[2 * sizeof(void*)] = {};
};

enum class FieldRole : uint8_t { design, state };

class Reflector;

// What r.field(...) returns: the rule's builder for that field. A reflector
// that does not collect rules (a dump, a copy) skips the building.
class FieldDecl {
public:
    FieldDecl& rule(const FieldRule& r) { return r_ ? set(r) : *this; }
    FieldDecl& range(double lo, double hi) { return r_ ? set(rule_.range(lo, hi)) : *this; }
    FieldDecl& at_least(double lo) { return r_ ? set(rule_.at_least(lo)) : *this; }
    FieldDecl& above(double lo) { return r_ ? set(rule_.above(lo)) : *this; }
    FieldDecl& at_most(double hi) { return r_ ? set(rule_.at_most(hi)) : *this; }
    FieldDecl& below(double hi) { return r_ ? set(rule_.below(hi)) : *this; }
    FieldDecl& or_value(double v) { return r_ ? set(rule_.or_value(v)) : *this; }
    FieldDecl& must_exceed(double lo) { return r_ ? set(rule_.must_exceed(lo)) : *this; }
    FieldDecl& must_be_at_least(double lo) { return r_ ? set(rule_.must_be_at_least(lo)) : *this; }
    FieldDecl& must_be_at_most(double hi) { return r_ ? set(rule_.must_be_at_most(hi)) : *this; }
    FieldDecl& clamp_min(double lo) { return r_ ? set(rule_.clamp_min(lo)) : *this; }
    FieldDecl& clamp_max(double hi) { return r_ ? set(rule_.clamp_max(hi)) : *this; }
    FieldDecl& clamp(double lo, double hi) { return r_ ? set(rule_.clamp(lo, hi)) : *this; }
    FieldDecl& unit(const char* u) { return r_ ? set(rule_.unit(u)) : *this; }
    FieldDecl& why(const char* what_happens) { return r_ ? set(rule_.why(what_happens)) : *this; }
    FieldDecl& if_refused(const char* what_happens) { return r_ ? set(rule_.if_refused(what_happens)) : *this; }

private:
    friend class Reflector;
    explicit FieldDecl(Reflector* r) : r_(r) {}
    FieldDecl& set(const FieldRule& r);
    Reflector* r_;  // none when the reflector does not collect rules
    FieldRule rule_{};
};

// What r.operation(...) returns: `.invokes("on_click")` names the Binding
// fields the operation calls.
class OperationDecl {
public:
    OperationDecl& invokes(const char* binding_field);

private:
    friend class Reflector;
    explicit OperationDecl(Reflector* r) : r_(r) {}
    Reflector* r_;  // none when the reflector does not collect operations
};

class Reflector {
public:
    virtual ~Reflector() = default;

    template <class T>
    FieldDecl field(const char* name, T& value) {
        visit(name, &value, field_type_of<T>(), FieldRole::design);
        return FieldDecl(wants_rules_ ? this : nullptr);
    }
    template <class T>
    void state(const char* name, T& value) { visit(name, &value, field_type_of<T>(), FieldRole::state); }

    // Public operations that level bindings and delayed calls may name; their
    // arguments' kinds come from the parameter types (see arg_kind_of).
    template <class C, class... A>
    OperationDecl operation(const char* name, C* self, void (C::*fn)(A...)) {
        static_assert(std::is_base_of_v<Component, C>, "operations are member functions of the component");
        if (!wants_operations_) return OperationDecl(nullptr);
        on_operation(Operation::of_member(name, fn), static_cast<const Component*>(self));
        return OperationDecl(this);
    }

protected:
    friend class OperationDecl;
    friend class FieldDecl;
    virtual void visit(const char* name, void* value, const FieldType& type, FieldRole role) = 0;
    // `self` is the component the operation was declared for.
    virtual void on_operation(Operation op, const Component* self) {}
    virtual void on_invokes(const char* binding_field) {}
    // The rule of the field visited last, each time its declaration adds to it.
    virtual void on_rule(const FieldRule& rule) {}
    bool wants_operations_ = false;
    bool wants_rules_ = false;
};

inline FieldDecl& FieldDecl::set(const FieldRule& r) {
    rule_ = r;
    if (r_) r_->on_rule(rule_);
    return *this;
}

inline OperationDecl& OperationDecl::invokes(const char* binding_field) {
    if (r_) r_->on_invokes(binding_field);
    return *this;
}

// ---- basic types -----------------------------------------------------------

template <> struct FieldTraits<bool> { static FieldType make() { return FieldType::of(FieldKind::boolean, "bool"); } };
template <> struct FieldTraits<int32_t> { static FieldType make() { return FieldType::of(FieldKind::int32, "int"); } };
template <> struct FieldTraits<float> { static FieldType make() { return FieldType::of(FieldKind::float32, "float"); } };
template <> struct FieldTraits<std::string> { static FieldType make() { return FieldType::of(FieldKind::string, "string"); } };
template <> struct FieldTraits<Vector2> { static FieldType make() { return FieldType::of(FieldKind::vector2, "2-vector"); } };
template <> struct FieldTraits<Vector3> { static FieldType make() { return FieldType::of(FieldKind::vector3, "vector"); } };
template <> struct FieldTraits<Quaternion> { static FieldType make() { return FieldType::of(FieldKind::quaternion, "rotation"); } };


// Any allocator: pooled lists (block_pool::List) reflect like plain ones.
template <class T, class A>
struct FieldTraits<std::vector<T, A>> {
    using V = std::vector<T, A>;
    static FieldType make() {
        const FieldType& e = field_type_of<T>();
        FieldType t = FieldType::of(FieldKind::list, "list of " + e.name);
        t.element = &e;
        t.list_size = [](const void* p) { return static_cast<const V*>(p)->size(); };
        t.list_resize = [](void* p, size_t n) { static_cast<V*>(p)->resize(n); };
        t.list_at = [](void* p, size_t i) -> void* { return &(*static_cast<V*>(p))[i]; };
        return t;
    }
};
// std::vector<bool> has no addressable elements; use std::vector<uint8_t>-like records instead.
template <> struct FieldTraits<std::vector<bool>>;

// Enums: specialise EnumNames<E> with `static std::vector<std::string> names()`
// listing the values 0, 1, 2... in order.
template <class E>
struct EnumNames;

template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static FieldType make() {
        FieldType t = FieldType::of(FieldKind::enumeration, "one of");
        t.enum_names = EnumNames<E>::names();
        for (size_t i = 0; i < t.enum_names.size(); ++i) t.name += (i ? ", \"" : " \"") + t.enum_names[i] + "\"";
        t.get_enum = [](const void* p) { return static_cast<int>(*static_cast<const E*>(p)); };
        t.set_enum = [](void* p, int v) { *static_cast<E*>(p) = static_cast<E>(v); };
        return t;
    }
};

// Structs with a member `void reflect(Reflector&)` and a static `type_label`.
template <class R>
struct FieldTraits<R, std::enable_if_t<std::is_class_v<R> && requires(R& r, Reflector& f) { r.reflect(f); R::type_label; }>> {
    static FieldType make() {
        FieldType t = FieldType::of(FieldKind::record, R::type_label);
        t.reflect_record = [](void* p, Reflector& f) { static_cast<R*>(p)->reflect(f); };
        return t;
    }
};

// A named entry of the level's assets section (a sound clip, a mesh, a
// material). T names its section with `static constexpr const char* asset_kind`.
struct AssetRef {
    std::string name;
    std::shared_ptr<void> ptr;
    explicit operator bool() const { return ptr != nullptr; }
};
template <class T>
struct Asset : AssetRef {
    Asset() = default;
    Asset(std::string n, std::shared_ptr<T> p) : AssetRef{std::move(n), std::move(p)} {}
    T* get() const { return static_cast<T*>(ptr.get()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
};
template <class T>
struct FieldTraits<Asset<T>> {
    static FieldType make() {
        FieldType t = FieldType::of(FieldKind::asset, std::string(T::asset_kind) + " asset");
        t.asset_kind = T::asset_kind;
        return t;
    }
};

// A call of a public operation bound by level data:
//   {"target": "@/UI/Manager", "call": "UI_Manager.FireSpawn", "arg": 2}
//   {"target": "@/Player/View", "call": "Velk_FPSCamera.Shake", "args": [1.5, 0.2]}
// "arg" is the first argument alone (the rest take their zero), "args" the
// list of all of them: one 2-vector argument is "args": [[x, y]]. The loader
// checks that the target has the component and the operation takes those
// kinds of argument, and refuses bindings that call each other in a circle.
struct Binding {
    Ref<GameObject> target;
    std::string component;  // type name on the target
    std::string operation;
    OperationArgs args;  // as the level gave them: the first ones, or none
    // Calls it; false (with a message) when the target or operation is gone,
    // or when bindings called from bindings nest deeper than
    // k_max_binding_depth: a circle the level could not show, whose chain of
    // calls is dropped from there until the outermost call returns, with one
    // message for the binding where it was stopped.
    bool invoke() const;

    // Kept by invoke: the component and operation found on the target, used
    // again while that component lives and the target is the same. Set
    // component and operation before the first call; a new target is looked
    // up afresh.
    mutable Ref<Component> resolved_component{};
    mutable Ref<GameObject> resolved_target{};
    mutable const Operation* resolved_operation = nullptr;
};
inline constexpr int k_max_binding_depth = 16;
template <> struct FieldTraits<Binding> { static FieldType make() { return FieldType::of(FieldKind::binding, "binding"); } };

// The table of a component's type (built on the first call for the type).
const std::vector<Operation>& operations_of(const Component& c);
// Its operation of that name, or nullptr.
const Operation* find_operation(const Component& c, std::string_view name);

}  // namespace warren
