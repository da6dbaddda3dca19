// Look-ups by type and by name: components by type and base type, unique
// components, the per-type operation tables behind bindings and delayed
// calls, bindings that call bindings, and event delivery.

#include <gtest/gtest.h>

#include "test_components.h"

using namespace warren;
using namespace warren::test;

namespace {

// A small class tree: Tool <- Hammer <- Sledge, Tool <- Saw.
class Tool : public Component {
public:
    int uses = 0;
};
class Hammer : public Tool {
    WARREN_COMPONENT(Hammer)
};
class Sledge : public Hammer {
    WARREN_COMPONENT(Sledge)
};
class Saw : public Tool {
    WARREN_COMPONENT(Saw)
};

TEST(ComponentLookups, ByTypeFindTheTypeAndEveryClassItDerivesFrom) {
    Scene scene;
    GameObject& o = scene.create_object("o");
    Quiet& quiet = o.add_component<Quiet>();
    Sledge& sledge = o.add_component<Sledge>();
    Saw& saw = o.add_component<Saw>();
    Hammer& hammer = o.add_component<Hammer>();
    // Asked twice: the second answer comes from what the first one kept.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(o.get_component<Tool>(), &sledge) << "the first tool in order";
        EXPECT_EQ(o.get_component<Hammer>(), &sledge) << "a sledge is a hammer";
        EXPECT_EQ(o.get_component<Sledge>(), &sledge);
        EXPECT_EQ(o.get_component<Saw>(), &saw);
        EXPECT_EQ(o.get_component<Quiet>(), &quiet);
        EXPECT_EQ(o.get_component<Component>(), &quiet);
        EXPECT_EQ(o.get_component<Recorder>(), nullptr);
        EXPECT_EQ(o.get_components<Tool>(), (std::vector<Tool*>{&sledge, &saw, &hammer}));
        EXPECT_EQ(o.get_components<Hammer>(), (std::vector<Hammer*>{&sledge, &hammer}));
    }
    // A plain hammer is no sledge, whichever is asked about first.
    GameObject& p = scene.create_object("p");
    Hammer& lone = p.add_component<Hammer>();
    EXPECT_EQ(p.get_component<Sledge>(), nullptr);
    EXPECT_EQ(p.get_component<Tool>(), &lone);
    EXPECT_EQ(p.get_component<Sledge>(), nullptr);

    // Component references in fields go the same way.
    const FieldType& hammer_ref = field_type_of<Ref<Hammer>>();
    EXPECT_EQ(hammer_ref.find_component(o), &sledge);
    Ref<Hammer> r;
    hammer_ref.set_ref(&r, &hammer);
    EXPECT_EQ(r.get(), &hammer);
    hammer_ref.set_ref(&r, &saw);
    EXPECT_FALSE(r) << "a saw is no hammer";
    EXPECT_TRUE(hammer_ref.is_component(&sledge));
    EXPECT_FALSE(hammer_ref.is_component(&o));

    // One being destroyed is passed over from the moment it is destroyed.
    scene.destroy(sledge);
    EXPECT_EQ(o.get_component<Hammer>(), &hammer);
    EXPECT_EQ(o.get_component<Tool>(), &saw);
}

// One per object, like a body or a camera.
class Single : public Component {
    WARREN_COMPONENT(Single)
public:
    static constexpr bool unique_per_object = true;
    int mark = 0;
};

TEST(ComponentLookups, AUniqueTypeIsAddedOncePerObject) {
    ComponentRegistry::instance().add<Single>();
    const ComponentType& type = *ComponentRegistry::instance().find("Single");
    ASSERT_TRUE(type.component_class->unique_per_object);
    Scene scene;
    GameObject& o = scene.create_object("o");
    Single& first = o.add_component<Single>();
    first.mark = 1;
    struct Case {
        const char* how;
        std::function<Component&()> add;
    };
    const Case cases[] = {
        {"add_component<T>", [&]() -> Component& { return o.add_component<Single>(); }},
        {"from the registry's factory", [&]() -> Component& { return o.add_component(type.create(), *type.component_class); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        LogCapture log;
        EXPECT_EQ(&c.add(), &first) << "the one it has comes back";
        EXPECT_EQ(o.components().size(), 1u);
        ASSERT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_EQ(log.lines[0].text, "/o: already has a Single; an object carries one at most, so no second is added");
    }
    // Types without the mark may come twice; a destroyed one makes room at once.
    o.add_component<Quiet>();
    o.add_component<Quiet>();
    EXPECT_EQ(o.get_components<Quiet>().size(), 2u);
    scene.destroy(first);
    LogCapture log;
    Single& second = o.add_component<Single>();
    EXPECT_NE(&second, &first);
    EXPECT_TRUE(log.lines.empty()) << log.text();
    scene.flush_destroyed();
    EXPECT_EQ(o.get_component<Single>(), &second);
}

// ---- operations ------------------------------------------------------------------

// Not a component: puts Component at a non-zero offset inside Switchboard,
// so a call that skipped the pointer adjustment would write the wrong memory.
struct Padding {
    virtual ~Padding() = default;
    double pad[3] = {1, 2, 3};
};

class Panel : public Component {
public:
    std::string said;
    void reset() { said = "reset"; }
};

// One operation of every argument kind.
class Switchboard : public Padding, public Panel {
    WARREN_COMPONENT(Switchboard)
public:
    void none() { said = "none"; }
    void integer(int v) { said = "int " + std::to_string(v); }
    void number(float v) { said = "float " + std::to_string(v); }
    void boolean(bool v) { said = v ? "true" : "false"; }
    void text(std::string v) { said = "text " + v; }
    void text_ref(const std::string& v) { said = "ref " + v; }
    void object(GameObject* o) { said = o ? "object " + o->name() : "no object"; }
    void aim(Vector2 v) { said = "aim " + std::to_string(v.x) + " " + std::to_string(v.y); }
    void move(Vector3 v) { said = "move " + std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z); }
    void several(int i, bool b, const std::string& s, GameObject* o) {
        said = "several " + std::to_string(i) + (b ? " true " : " false ") + "'" + s + "' " + (o ? o->name() : "nothing");
    }
    void reflect(Reflector& r) override {
        r.operation("none", this, &Switchboard::none);
        r.operation("integer", this, &Switchboard::integer);
        r.operation("number", this, &Switchboard::number);
        r.operation("boolean", this, &Switchboard::boolean);
        r.operation("text", this, &Switchboard::text);
        r.operation("text_ref", this, &Switchboard::text_ref);
        r.operation("object", this, &Switchboard::object);
        r.operation("aim", this, &Switchboard::aim);
        r.operation("move", this, &Switchboard::move);
        r.operation("several", this, &Switchboard::several);
        r.operation("reset", static_cast<Panel*>(this), &Panel::reset);  // declared by a base class
    }
};

OperationArg arg_of(ArgKind k, int32_t i = 0, float f = 0, bool b = false, std::string s = {}, GameObject* o = nullptr,
                    Vector3 v = {}) {
    OperationArg a;
    a.kind = k;
    if (k == ArgKind::integer) a.i = i;
    if (k == ArgKind::number) a.f = f;
    if (k == ArgKind::vector2 || k == ArgKind::vector3) a.v = v;
    a.b = b;
    a.s = std::move(s);
    a.object = Ref<GameObject>(o);
    return a;
}

TEST(Operations, EveryArgumentKindIsCalledByNameOnTheRightComponent) {
    Scene scene;
    GameObject& a = scene.create_object("a");
    GameObject& b = scene.create_object("b");
    GameObject& stone = scene.create_object("stone");
    Switchboard& first = a.add_component<Switchboard>();
    Switchboard& second = b.add_component<Switchboard>();
    using K = ArgKind;
    struct Case {
        const char* name;
        std::vector<ArgKind> kinds;
        std::vector<OperationArg> args;
        const char* said;
    };
    const OperationArg seven = arg_of(K::integer, 7), yes = arg_of(K::boolean, 0, 0, true),
                       word = arg_of(K::text, 0, 0, false, "word"), at_stone = arg_of(K::object, 0, 0, false, {}, &stone);
    const Case cases[] = {
        {"none", {}, {}, "none"},
        {"integer", {K::integer}, {arg_of(K::integer, -7)}, "int -7"},
        {"number", {K::number}, {arg_of(K::number, 0, 2.5f)}, "float 2.500000"},
        {"boolean", {K::boolean}, {yes}, "true"},
        {"text", {K::text}, {arg_of(K::text, 0, 0, false, "a string longer than the small-string buffer")},
         "text a string longer than the small-string buffer"},
        {"text_ref", {K::text}, {arg_of(K::text, 0, 0, false, "hi")}, "ref hi"},
        {"object", {K::object}, {at_stone}, "object stone"},
        {"object", {K::object}, {arg_of(K::object)}, "no object"},
        {"aim", {K::vector2}, {arg_of(K::vector2, 0, 0, false, {}, nullptr, {1.5f, -2, 0})}, "aim 1.500000 -2.000000"},
        {"move", {K::vector3}, {arg_of(K::vector3, 0, 0, false, {}, nullptr, {1, 2, 3})}, "move 1.000000 2.000000 3.000000"},
        {"several", {K::integer, K::boolean, K::text, K::object}, {seven, yes, word, at_stone}, "several 7 true 'word' stone"},
        // Arguments not given take their type's zero; ones past the last it takes are not read.
        {"several", {K::integer, K::boolean, K::text, K::object}, {seven}, "several 7 false '' nothing"},
        {"several", {K::integer, K::boolean, K::text, K::object}, {}, "several 0 false '' nothing"},
        {"integer", {K::integer}, {seven, yes, word}, "int 7"},
        {"reset", {}, {}, "reset"},
    };
    // The table is built from the first component asked; the second must still get its own calls.
    for (Switchboard* target : {&first, &second}) {
        Switchboard* other = target == &first ? &second : &first;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on " + target->game_object().name());
            other->said.clear();
            const Operation* op = find_operation(*target, c.name);
            ASSERT_NE(op, nullptr);
            EXPECT_EQ(op->args, c.kinds);
            target->said.clear();
            op->call(*target, std::span<const OperationArg>(c.args));
            EXPECT_EQ(target->said, c.said) << "called directly";
            target->said.clear();
            Binding binding{Ref<GameObject>(target->game_object()), "Switchboard", c.name, {c.args.begin(), c.args.end()}};
            EXPECT_TRUE(binding.invoke());
            EXPECT_EQ(target->said, c.said) << "called through a binding";
            EXPECT_EQ(other->said, "");
        }
    }
    EXPECT_EQ(&operations_of(first), &operations_of(second)) << "one table per type";
    EXPECT_EQ(find_operation(first, "nonesuch"), nullptr);
}

// A binding holds its arguments in place; those it drops or never had read
// as zero.
TEST(Operations, ABindingsArgumentsPastTheGivenOnesReadAsZero) {
    Scene scene;
    GameObject& a = scene.create_object("a");
    GameObject& stone = scene.create_object("stone");
    Switchboard& board = a.add_component<Switchboard>();
    Binding binding{Ref<GameObject>(a), "Switchboard", "several",
                    {arg_of(ArgKind::integer, 3), arg_of(ArgKind::boolean, 0, 0, true), arg_of(ArgKind::text, 0, 0, false, "w"),
                     arg_of(ArgKind::object, 0, 0, false, {}, &stone)}};
    ASSERT_TRUE(binding.invoke());
    EXPECT_EQ(board.said, "several 3 true 'w' stone");
    binding.args.resize(1);
    ASSERT_TRUE(binding.invoke());
    EXPECT_EQ(board.said, "several 3 false '' nothing");
    binding.args.resize(3);
    ASSERT_TRUE(binding.invoke());
    EXPECT_EQ(board.said, "several 3 false '' nothing") << "grown back: zeros, not what was there";
    binding.args.resize(0);
    ASSERT_TRUE(binding.invoke());
    EXPECT_EQ(board.said, "several 0 false '' nothing");
}

TEST(Operations, ABindingFollowsItsTargetAndTheComponentsOnIt) {
    Scene scene;
    GameObject& a = scene.create_object("a");
    GameObject& b = scene.create_object("b");
    Switchboard& on_a = a.add_component<Switchboard>();
    Switchboard& on_b = b.add_component<Switchboard>();
    Binding binding{Ref<GameObject>(a), "Switchboard", "none", {}};
    ASSERT_TRUE(binding.invoke());
    EXPECT_EQ(on_a.said, "none");

    // A copy pointed elsewhere calls there, and the original stays put.
    Binding copy = binding;
    copy.target = Ref<GameObject>(b);
    ASSERT_TRUE(copy.invoke());
    EXPECT_EQ(on_b.said, "none");
    on_a.said.clear();
    ASSERT_TRUE(binding.invoke());
    EXPECT_EQ(on_a.said, "none");

    // The component it called is destroyed and another takes its place.
    Switchboard& replacement = a.add_component<Switchboard>();
    scene.destroy(on_a);
    ASSERT_TRUE(binding.invoke());
    EXPECT_EQ(replacement.said, "none");
    scene.flush_destroyed();
    replacement.said.clear();
    ASSERT_TRUE(binding.invoke());
    EXPECT_EQ(replacement.said, "none");

    // Gone altogether: one message per call, no crash.
    scene.destroy(a);
    scene.flush_destroyed();
    LogCapture log;
    EXPECT_FALSE(binding.invoke());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, "binding Switchboard.none: its target is gone");
}

// Fires its bindings when its operation is called, like a button's click.
class Relay : public Component {
    WARREN_COMPONENT(Relay)
public:
    std::vector<Binding> then;
    int fired = 0;
    void fire() {
        ++fired;
        for (size_t i = 0; i < then.size(); ++i) then[i].invoke();
    }
    void reflect(Reflector& r) override {
        r.field("then", then);
        r.operation("fire", this, &Relay::fire).invokes("then");
    }
};

TEST(Operations, BindingsThatCallEachOtherStopAtTheDepthLimitWithOneMessage) {
    struct Case {
        const char* what;
        std::vector<int> ping_then, pong_then;  // 0 binds to ping's fire, 1 to pong's
        int max_calls;
    };
    // Each binding the first call makes starts a chain of its own, which the
    // limit stops; two bindings to itself would make 2^16 calls if every
    // branch of a chain ran to the limit.
    const Case cases[] = {
        {"a relay that calls itself", {0}, {}, k_max_binding_depth + 1},
        {"ping calls pong calls ping", {1}, {0}, k_max_binding_depth + 1},
        {"a relay that calls itself twice", {0, 0}, {}, 2 * k_max_binding_depth + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        Relay* relays[] = {&scene.create_object("Ping").add_component<Relay>(), &scene.create_object("Pong").add_component<Relay>()};
        auto to = [&](int i) { return Binding{Ref<GameObject>(relays[i]->game_object()), "Relay", "fire", {}}; };
        for (int i : c.ping_then) relays[0]->then.push_back(to(i));
        for (int i : c.pong_then) relays[1]->then.push_back(to(i));
        for (int click = 0; click < 2; ++click) {
            SCOPED_TRACE(click);
            relays[0]->fired = relays[1]->fired = 0;
            LogCapture log;
            relays[0]->fire();
            const int calls = relays[0]->fired + relays[1]->fired;
            EXPECT_LE(calls, c.max_calls);
            EXPECT_GE(calls, k_max_binding_depth);
            if (click == 1) {
                EXPECT_TRUE(log.lines.empty()) << "said once: " << log.text();
                continue;
            }
            ASSERT_EQ(log.lines.size(), 1u) << log.text();
            EXPECT_NE(log.lines[0].text.find("bindings called from bindings more than 16 deep call each other in a circle"),
                      std::string::npos) << log.text();
            EXPECT_NE(log.lines[0].text.find("binding Relay.fire on /P"), std::string::npos) << log.text();
        }
        // The limit is for one chain of calls: the next chain starts from nothing.
        relays[0]->then = {to(1)};
        relays[1]->then.clear();
        relays[1]->fired = 0;
        relays[0]->fire();
        EXPECT_EQ(relays[1]->fired, 1);
    }
}

// ---- delayed calls by name --------------------------------------------------------

class Alarm : public Component {
    WARREN_COMPONENT(Alarm)
public:
    std::vector<uint64_t> rang;  // frame counts
    int repeats = 0;
    int far_calls = 0;
    void ring() { rang.push_back(scene().frame_count()); }
    // Sets itself again from inside the call, while the scheduler is resuming
    // it, after enough other calls to move the scheduler's table.
    void again() {
        ring();
        for (int i = 0; i < far_calls; ++i) invoke("ring", 60.0f);
        if (repeats-- > 0) invoke("again", 0.0f);
    }
    void reflect(Reflector& r) override {
        r.operation("ring", this, &Alarm::ring);
        r.operation("again", this, &Alarm::again);
    }
};

TEST(DelayedCalls, StopAndDieLikeSequences) {
    struct Case {
        const char* what;
        std::function<void(Scene&, Alarm&, SequenceHandle)> at_frame_3;
        std::vector<uint64_t> rang;
    };
    const Case cases[] = {
        {"left alone it rings once, 0.1 s later", nullptr, {6}},
        {"stopped by its handle", [](Scene&, Alarm& a, SequenceHandle h) { a.stop_sequence(h); }, {}},
        {"stopped with the component's sequences", [](Scene&, Alarm& a, SequenceHandle) { a.stop_all_sequences(); }, {}},
        {"its object deactivated and activated again",
         [](Scene&, Alarm& a, SequenceHandle) { a.game_object().set_active(false); a.game_object().set_active(true); }, {}},
        {"the component disabled", [](Scene&, Alarm& a, SequenceHandle) { a.set_enabled(false); }, {6}},
        {"destroyed", [](Scene& s, Alarm& a, SequenceHandle) { s.destroy(a); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        Alarm& alarm = scene.create_object("o").add_component<Alarm>();
        std::vector<uint64_t> rang;
        scene.frame(0.02f);  // frame 1
        const SequenceHandle h = alarm.invoke("ring", 0.1f);
        EXPECT_TRUE(alarm.is_running(h));
        for (uint64_t f = 2; f <= 10; ++f) {
            if (f == 3 && c.at_frame_3) c.at_frame_3(scene, alarm, h);
            if (scene.find_by_path("/o")->get_component<Alarm>()) rang = alarm.rang;
            scene.frame(0.02f);
        }
        if (scene.find_by_path("/o")->get_component<Alarm>()) {
            rang = alarm.rang;
            EXPECT_FALSE(alarm.is_running(h));
        }
        EXPECT_EQ(rang, c.rang);
        EXPECT_EQ(scene.sequences().running_count(), 0u);
    }

    // A call that sets itself again from inside itself rings on each later frame.
    Scene scene;
    Alarm& alarm = scene.create_object("o").add_component<Alarm>();
    alarm.repeats = 3;
    alarm.far_calls = 100;
    alarm.invoke("again", 0.0f);
    for (int i = 0; i < 6; ++i) scene.frame(0.02f);
    EXPECT_EQ(alarm.rang, (std::vector<uint64_t>{1, 2, 3, 4}));
    LogCapture log;
    EXPECT_FALSE(alarm.invoke("ring_twice", 1.0f));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, "/o: Alarm has no operation ring_twice() to call later");
}

// ---- event delivery ----------------------------------------------------------------

// Notes each delivery; may destroy, disable or add components when it gets one.
class Listener : public Component {
    WARREN_COMPONENT(Listener)
public:
    std::string name;
    std::function<void(Listener&)> on_event;
    void hear(std::vector<std::string>& heard) {
        heard.push_back(name);
        if (on_event) on_event(*this);
    }
};

TEST(Delivery, ReachesLiveComponentsOnlyWhateverTheHandlersDo) {
    Scene scene;
    GameObject& o = scene.create_object("o");
    Listener& a = o.add_component<Listener>();
    Listener& b = o.add_component<Listener>();
    Listener& c = o.add_component<Listener>();
    Listener& d = o.add_component<Listener>();
    a.name = "a", b.name = "b", c.name = "c", d.name = "d";
    a.on_event = [&](Listener&) {
        scene.destroy(b);
        c.set_enabled(false);
        for (int i = 0; i < 40; ++i) o.add_component<Listener>().name = "new";  // the list reallocates
    };
    std::vector<std::string> heard;
    auto deliver = [&] {
        Scene::deliver(o, [&](Component& comp) {
            if (Listener* l = component_cast<Listener>(&comp)) l->hear(heard);
        });
    };
    deliver();
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "d"})) << "b is being destroyed, c disabled, the new ones wait";
    a.on_event = nullptr;
    heard.clear();
    deliver();
    EXPECT_EQ(heard.size(), 42u) << "a, d and the forty new ones";
}

}  // namespace
