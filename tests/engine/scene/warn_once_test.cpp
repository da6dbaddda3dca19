// warn_once: a fault met every frame is said the first time, by the object's
// path and the component's type, once for each component and key.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "tests/common/alloc_counter.h"

using namespace warren;

namespace {

class Gauge : public Component {
    WARREN_COMPONENT(Gauge)
public:
    float reading = 0;
    // What a per-frame check does: the same fault, a number and an object in the text.
    void check(WarnKey key, const GameObject& other) const { warn_once(key, "reading ", reading, " is off; see ", other); }
};

TEST(WarnOnce, SaidOncePerComponentAndKeyInTheOneForm) {
    Scene scene;
    GameObject& rig = scene.create_object("Rig");
    Gauge& a = scene.create_object("A", &rig).add_component<Gauge>();
    Gauge& b = scene.create_object("B", &rig).add_component<Gauge>();
    GameObject& other = scene.create_object("Other");
    a.reading = b.reading = 2.5f;
    LogCapture log;
    struct Step { Gauge* who; WarnKey key; const char* says; };  // says: nullptr when it keeps quiet
    const Step steps[] = {
        {&a, "off", "/Rig/A: Gauge: reading 2.5 is off; see /Other"},
        {&a, "off", nullptr},
        {&b, "off", "/Rig/B: Gauge: reading 2.5 is off; see /Other"},  // another component says it again
        {&a, "drift", "/Rig/A: Gauge: reading 2.5 is off; see /Other"},  // another key is said apart
        {&a, {"axis", 0}, "/Rig/A: Gauge: reading 2.5 is off; see /Other"},
        {&a, {"axis", 1}, "/Rig/A: Gauge: reading 2.5 is off; see /Other"},  // the same name with another number
        {&a, {"axis", 1}, nullptr},
        {&b, {"thing", other}, "/Rig/B: Gauge: reading 2.5 is off; see /Other"},
        {&b, {"thing", rig}, "/Rig/B: Gauge: reading 2.5 is off; see /Other"},  // keyed by another object
        {&b, {"thing", other}, nullptr},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const size_t before = log.lines.size();
        steps[i].who->check(steps[i].key, other);
        if (!steps[i].says) {
            EXPECT_EQ(log.lines.size(), before) << log.text();
            continue;
        }
        ASSERT_EQ(log.lines.size(), before + 1) << log.text();
        EXPECT_EQ(log.lines.back().text, steps[i].says);
        EXPECT_EQ(log.lines.back().level, LogLevel::warning);
    }
}

// configuration_warnings marks what the load said; a fault that went away
// and comes back is said again; a copy starts with nothing said.
TEST(WarnOnce, MarkedForgottenAndCopied) {
    ComponentRegistry::instance().add<Gauge>();  // copies are made through the registry
    Scene scene;
    GameObject& o = scene.create_object("A");
    Gauge& a = o.add_component<Gauge>();
    LogCapture log;
    a.mark_warned("off");
    a.check("off", o);
    EXPECT_EQ(log.lines.size(), 0u) << "said at load: " << log.text();
    a.forget_warned("off");
    a.check("off", o);
    a.check("off", o);
    EXPECT_EQ(log.lines.size(), 1u) << "said again once it came back: " << log.text();
    GameObject& copy = scene.instantiate(o);
    copy.get_component<Gauge>()->check("off", o);
    EXPECT_EQ(log.lines.size(), 2u) << "the copy is a component of its own: " << log.text();
}

// A frame that meets a fault said already allocates nothing: the text, the
// object's path and the key are not built again.
TEST(WarnOnce, SayingItAgainAllocatesNothing) {
    Scene scene;
    GameObject& o = scene.create_object("A");
    Gauge& a = o.add_component<Gauge>();
    LogCapture log;
    for (int k = 0; k < 8; ++k) a.check({"axis", k}, o);  // the set grows to eight keys
    ASSERT_EQ(log.lines.size(), 8u);
    const long before = test::allocations();
    for (int frame = 0; frame < 100; ++frame)
        for (int k = 0; k < 8; ++k) a.check({"axis", k}, o);
    EXPECT_EQ(test::allocations() - before, 0);
    EXPECT_EQ(log.lines.size(), 8u);
}

}  // namespace
