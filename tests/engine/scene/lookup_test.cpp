// Look-ups by type and by name: components by type and base type, unique
// components, the per-type operation tables behind bindings and delayed
// calls, bindings that call bindings, event delivery, and what was destroyed
// earlier in the frame.

#include <gtest/gtest.h>

#include <functional>
#include <string>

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

    // One destroyed is still found until the end of the frame, then passed over.
    scene.destroy(sledge);
    EXPECT_EQ(o.get_component<Hammer>(), &sledge);
    EXPECT_EQ(o.get_components<Tool>(), (std::vector<Tool*>{&sledge, &saw, &hammer}));
    scene.flush_destroyed();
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

    // The component it called is destroyed and another takes its place: the
    // old one is still called until the end of the frame, the new one after.
    Switchboard& replacement = a.add_component<Switchboard>();
    scene.destroy(on_a);
    on_a.said.clear();
    ASSERT_TRUE(binding.invoke());
    EXPECT_EQ(on_a.said, "none");
    EXPECT_EQ(replacement.said, "");
    scene.flush_destroyed();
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
            EXPECT_EQ(log.lines[0].text.find("/P"), 0u) << log.text();
            EXPECT_NE(log.lines[0].text.find(": Relay: binding Relay.fire: "), std::string::npos) << log.text();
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
    EXPECT_FALSE(alarm.invoke("ring_twice", 1.0f)) << "asked every frame, said once";
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, "/o: Alarm: no operation ring_twice() to call later");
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

TEST(Delivery, ReachesLiveAndDestroyedThisFrameComponentsWhateverTheHandlersDo) {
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
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "d"}))
        << "b, destroyed, is there until the end of the frame; c is disabled, the new ones wait";
    a.on_event = nullptr;
    heard.clear();
    deliver();
    EXPECT_EQ(heard.size(), 43u) << "a, b, d and the forty new ones";
    scene.flush_destroyed();
    heard.clear();
    deliver();
    EXPECT_EQ(heard.size(), 42u) << "b is gone";
}


// ---- destroyed earlier in the frame ------------------------------------------------

// Notes what reaches it: a binding's call, a delayed call, its own sequence.
class Bell : public Component {
    WARREN_COMPONENT(Bell)
public:
    std::vector<std::string>* heard = nullptr;  // outlives it
    void ring() { heard->push_back("binding"); }
    void toll() { heard->push_back("delayed call"); }
    Sequence chime(float seconds) {
        co_await wait_seconds(seconds);
        heard->push_back("sequence");
    }
    void reflect(Reflector& r) override {
        r.operation("ring", this, &Bell::ring);
        r.operation("toll", this, &Bell::toll);
    }
};

// A handler destroys an object, or one of its components, in the middle of a
// frame: for the rest of that frame every look-up still finds it, a binding
// and the delayed call and sequence due in that frame reach it, and a copy
// made of it carries it. From the next frame on none of that does.
TEST(DestroyedEarlierInTheFrame, IsStillThereForEveryLookUpUntilTheFrameEnds) {
    register_test_components();
    ComponentRegistry::instance().add<Bell>();
    for (const bool whole_object : {false, true}) {
        SCOPED_TRACE(whole_object ? "the object destroyed" : "its component destroyed");
        Scene scene;
        GameObject& belfry = scene.create_object("Belfry");
        belfry.set_tag("belfry");
        GameObject& rope = scene.create_object("Rope", &belfry);
        Bell& bell = belfry.add_component<Bell>();
        std::vector<std::string> heard;
        bell.heard = &heard;
        const Ref<Bell> bell_ref(&bell);
        const Binding binding{Ref<GameObject>(belfry), "Bell", "ring", {}};
        Recorder& killer = scene.create_object("Killer").add_component<Recorder>();
        GameObject* copy = nullptr;
        killer.on_update_fn = [&](Recorder& self) {
            if (self.seen_updates != 3) return;
            if (whole_object) scene.destroy(belfry);
            else scene.destroy(bell);
            EXPECT_EQ(belfry.get_component<Bell>(), &bell);
            EXPECT_EQ(belfry.get_components<Bell>(), std::vector<Bell*>{&bell});
            EXPECT_EQ(belfry.get_component("Bell"), &bell);
            EXPECT_EQ(rope.get_component_in_parent<Bell>(), &bell);
            EXPECT_EQ(scene.find("Belfry"), &belfry);
            EXPECT_EQ(scene.find("Belfry/Rope"), &rope);
            EXPECT_EQ(scene.find_by_path("/Belfry/Rope"), &rope);
            EXPECT_EQ(scene.find_with_tag("belfry"), &belfry);
            EXPECT_EQ(scene.find_objects_with_tag("belfry"), std::vector<GameObject*>{&belfry});
            EXPECT_TRUE(binding.invoke());
            copy = &scene.instantiate(belfry);
            copy->set_name("Copy");
            copy->set_tag("copy");
        };
        scene.frame(0.02f);  // frame 1: the killer's first update
        // Both due in frame 3, after its updates.
        bell.invoke("toll", 0.04f);
        bell.start_sequence(bell.chime(0.04f));
        scene.frame(0.02f);
        scene.frame(0.02f);  // frame 3: destroyed in an update
        EXPECT_EQ(heard, (std::vector<std::string>{"binding", "delayed call", "sequence"}));
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->get_component<Bell>(), nullptr) << "the copy carries what its original still had";
        EXPECT_FALSE(copy->get_component<Bell>()->is_destroying());
        EXPECT_FALSE(bell_ref) << "gone at the end of the frame";
        EXPECT_EQ(scene.sequences().running_count(), 0u);
        EXPECT_EQ(scene.find_with_tag("belfry") == nullptr, whole_object);
        EXPECT_EQ(scene.find_by_path("/Belfry/Rope") == nullptr, whole_object);
        LogCapture log;
        EXPECT_FALSE(binding.invoke()) << "nothing is reached from the next frame on";
        EXPECT_EQ(log.lines.size(), 1u) << log.text();
    }
}

}  // namespace

// The finds by name and tag keep their answers between changes; each change
// that could alter an answer gives the next find a fresh one.
TEST(SceneFinds, AnswerAnewAfterEveryChangeThatCouldAlterThem) {
    struct Case {
        const char* what;
        std::function<void(Scene&, GameObject& a, GameObject& b)> change;
        const char* first_named_x;  // the name of what find("x") gives after, or nullptr
        size_t tagged;              // how many find_objects_with_tag("t") gives after
    };
    const Case cases[] = {
        {"nothing", [](Scene&, GameObject&, GameObject&) {}, "a", 2},
        {"renamed away", [](Scene&, GameObject& a, GameObject&) { a.set_name("gone"); }, "b", 2},
        {"retagged", [](Scene&, GameObject& a, GameObject&) { a.set_tag("other"); }, "a", 1},
        {"made inactive", [](Scene&, GameObject& a, GameObject&) { a.set_active(false); }, "b", 1},
        {"parent made inactive",
         [](Scene& s, GameObject& a, GameObject&) {
             GameObject& p = s.create_object("p");
             a.transform().set_parent(&p.transform());
             p.set_active(false);
         },
         "b", 1},
        {"moved after its namesake",
         [](Scene& s, GameObject& a, GameObject& b) { b.transform().set_parent(&s.create_object("first").transform()); a.transform().set_parent(&s.create_object("last").transform()); },
         "b", 2},
        {"a new one", [](Scene& s, GameObject&, GameObject&) { s.create_object("x").set_tag("t"); }, "a", 3},
        {"destroyed and gone",
         [](Scene& s, GameObject& a, GameObject&) {
             s.destroy(a);
             s.flush_destroyed();
         },
         "b", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        GameObject& a = scene.create_object("x");
        a.set_tag("t");
        GameObject& b = scene.create_object("x");
        b.set_tag("t");
        // Asked before the change, so the answers are kept.
        ASSERT_EQ(scene.find("x"), &a);
        ASSERT_EQ(scene.find_objects_with_tag("t").size(), 2u);
        ASSERT_EQ(scene.find_with_tag("t"), &a);
        c.change(scene, a, b);
        GameObject* first = scene.find("x");
        const char* got = !first ? nullptr : first == &b ? "b" : "a";
        if (c.first_named_x) {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, c.first_named_x);
        } else {
            EXPECT_EQ(got, nullptr);
        }
        EXPECT_EQ(scene.find_objects_with_tag("t").size(), c.tagged);
    }
}
