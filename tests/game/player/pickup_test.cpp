// Pickups on the player rig: E casts the use ray from the view, and the
// catalogue mounts the attachment on the held firearm or exchanges the held
// weapon, dropping what the new item replaces as a fresh pickup at the
// player. Each case starts from a fitted set, presses E on one pickup and
// looks at the pickups created, where they are, the bools and the click.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/audio/null_audio_backend.h"
#include "engine/core/log.h"
#include "engine/engine_components.h"
#include "engine/level/level_loader.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/registry.h"
#include "game/game_components.h"
#include "game/player/equipment.h"
#include "tests/game/common/player_rig.h"

using namespace warren;
using namespace warren::test;

namespace {

// Builds a small scene around the player, puts objects in the view's path, plays a press of E and
// compares what the scene holds afterwards with expected rows. PickupRig does the shared work: its
// constructor fills the controller's drop templates, fit() sets the bools a case starts from,
// place() puts out an item, and use() presses E and stores the drops in last_dropped. Results must
// be read before the next use(), which clears the audio events and overwrites last_dropped. Two
// tests go round the press: one calls Drop() directly, the other loads a level from text and reads
// the loader's warnings.
enum class Held { rifle, axe, pistol };

// All three flags are written, so the defaults of RigOptions don't matter and exactly one weapon
// is asked for: Held::axe gives rifle false, axe true, pistol false.
RigOptions holding(Held h) {
    RigOptions o;
    o.rifle = h == Held::rifle;
    o.axe = h == Held::axe;
    o.pistol = h == Held::pistol;
    return o;
}


// The defaulted comparison is exact, floats included. That works because dropped() rounds the
// height to a tenth before it stores it.
struct Dropped {
    std::string id;
    float raise;  // metres above the player's feet
    bool operator==(const Dropped&) const = default;
};
// Lets a failed comparison print rows such as scope_b@0 instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Dropped& d) { return os << d.id << "@" << d.raise; }

struct PickupRig : PlayerRig<> {
    // The pickups the test put out itself. dropped() leaves these out, so an item that is refused
    // and stays in the scene is not counted as a drop.
    std::vector<Ref<GameObject>> placed;

    // The base class builds the player with the chosen weapon first. The templates are set on its
    // controller after that, and before the first frame runs.
    explicit PickupRig(Held h) : PlayerRig<>(holding(h)) {
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        pc->click = test_clip("click");
        // Every drop template is a pickup of the same name (the second
        // suppressor's template goes by its own name).
        const auto templates = attachment_set<Ref<GameObject>>::members();
        // The name at index i belongs to the member at index i. fit() and the two fitted lists
        // rest on the same pairing, so both tables must keep one order.
        for (size_t i = 0; i < k_attachment_count; ++i)
            pc->pickups.*templates[i] = Ref<GameObject>(&make_template(k_attachment_names[i]));
        // The weapons' templates are separate fields of the controller, outside the attachment
        // set, so the loop above does not reach them.
        pc->drop_assault57 = Ref<GameObject>(&make_template("Assault57"));
        pc->drop_fireaxe = Ref<GameObject>(&make_template("axe"));
        pc->drop_old_pistol = Ref<GameObject>(&make_template("old_pistol"));
        frames(1);
    }

    // Copies of a template are recognised by dropped() through the tag and the equipment ID set
    // here. The template itself must not turn up in a search by tag, or a press that hits nothing
    // would seem to have dropped items.
    GameObject& make_template(const std::string& id) {
        GameObject& t = scene.create_template("pickup " + id);
        t.set_tag("eq");
        t.add_component<BoxCollider>().set_size({0.2f, 0.1f, 0.3f});
        t.add_component<RigidBody>().set_mass(1);
        t.add_component<equipment>().ID = id;
        return t;
    }

    // A pickup held still in front of the view, 1.5 m ahead.
    GameObject& place(const std::string& id) {
        GameObject& o = scene.create_object("placed " + id);
        o.set_tag("eq");
        // The offset is along world +z, so this counts on the view still facing that way. Two
        // items placed without a use() between them would lie in the same spot.
        o.transform().set_position(pivot->transform().position() + Vector3(0, 0, 1.5f));
        // No RigidBody is added, unlike in make_template(), so the item doesn't fall out of the
        // ray before the press.
        o.add_component<BoxCollider>().set_size({0.3f, 0.3f, 0.3f});
        o.add_component<equipment>().ID = id;
        placed.emplace_back(&o);
        return o;
    }

    // E pressed for one frame and let go in the next; what dropped is
    // looked at in the frame of the press, before it falls or is pushed off.
    void use() {
        // Clicks of earlier presses are forgotten here, so clicks() counts those since the latest
        // use() began.
        audio().clear_events();
        press(Key::e);
        frames(1);
        last_dropped = dropped();
        frames(1);
    }
    // Holds every unplaced pickup lying in the scene at the press, not just those the press made.
    // With several presses on one rig, earlier drops still lying there are listed too.
    std::vector<Dropped> last_dropped;

    NullAudioBackend& audio() { return *scene.service<AudioSystem>().recorder(); }
    // The name must match the clip given to the controller in the constructor.
    int clicks() { return static_cast<int>(audio().count(AudioEvent::Kind::one_shot, "click")); }

    // The pickups in the scene that were not placed by the test, with how
    // far above the player they appeared, in the order they were made.
    std::vector<Dropped> dropped() {
        std::vector<Dropped> out;
        const Vector3 feet = player->transform().position();
        for (GameObject* o : scene.find_objects_with_tag("eq")) {
            const equipment* eq = o->get_component<equipment>();
            // Objects tagged "eq" without an equipment are passed over, as they have no ID to
            // report; one test puts out such an object on purpose.
            if (!eq || std::find(placed.begin(), placed.end(), Ref<GameObject>(o)) != placed.end()) continue;
            const Vector3 d = o->transform().position() - feet;
            // Checked here rather than returned, so any test that calls use() or dropped() also
            // checks that drops appear over the player, within 5 cm sideways.
            EXPECT_NEAR(d.x, 0, 0.05f) << o->path();
            EXPECT_NEAR(d.z, 0, 0.05f) << o->path();
            // Rounding to a tenth hides the little a drop may have moved before it is measured:
            // 1.97 becomes 19.7, then 20, then 2, which equals the 2 in a row exactly.
            out.push_back({eq->ID, std::round(d.y * 10) / 10});
        }
        return out;
    }

    // Writes the bools directly, with no pickup, drop or click. It only sets and does not clear,
    // so calling it later adds to what is already fitted.
    void fit(const std::vector<std::string>& parts) {
        for (const std::string& p : parts) {
            // The two mounts are bools of the rifle outside the attachment set, so they are caught
            // before index() looks the name up.
            if (p == "Equipment_holder_a") rifle->Equipment_holder_a_bool = true;
            else if (p == "Equipment_holder_b") rifle->Equipment_holder_b_bool = true;
            else if (pistol_obj->active_self()) pistol->fitted.*attachment_set<bool>::members()[index(p)] = true;
            else rifle->fitted.*attachment_set<bool>::members()[index(p)] = true;
        }
    }
    // The bools that are true on the rifle (parts and mounts) or the pistol.
    std::vector<std::string> rifle_fitted() const {
        // The list comes out in catalogue order with the mounts last, which need not be the order
        // a row is written in; callers sort both sides or compare a list of at most one name.
        std::vector<std::string> out;
        const auto members = attachment_set<bool>::members();
        for (size_t i = 0; i < k_attachment_count; ++i)
            if (rifle->fitted.*members[i]) out.push_back(k_attachment_names[i]);
        if (rifle->Equipment_holder_a_bool) out.push_back("Equipment_holder_a");
        if (rifle->Equipment_holder_b_bool) out.push_back("Equipment_holder_b");
        return out;
    }
    std::vector<std::string> pistol_fitted() const {
        std::vector<std::string> out;
        const auto members = attachment_set<bool>::members();
        for (size_t i = 0; i < k_attachment_count; ++i)
            if (pistol->fitted.*members[i]) out.push_back(k_attachment_names[i]);
        return out;
    }
    // A misspelt name in a row fails the test but doesn't stop it. The 0 returned keeps the
    // caller's lookup within the table.
    static size_t index(const std::string& p) {
        for (size_t i = 0; i < k_attachment_count; ++i)
            if (p == k_attachment_names[i]) return i;
        ADD_FAILURE() << "no part " << p;
        return 0;
    }
};

// Takes a copy, so the caller's list keeps its order. It is used for fitted parts, where order
// means nothing, and not for drops, where it does.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Rows are filled by position, so the order of the fields must match the tables below. A refused
// item has taken false, no drops, and the same parts before and after.
struct AttachmentCase {
    const char* name;
    Held held;
    std::vector<std::string> before;  // bools true before the pick
    const char* picked;
    bool taken;                       // the picked pickup is gone, with one click
    std::vector<Dropped> dropped;     // in the order they are made
    std::vector<std::string> after;   // bools true after
};

TEST(Pickup, AttachmentRowsMountDropAndClick) {
    // Sights on the rifle are expected together with this mount. Adding it through a helper keeps
    // the rows down to the part that changes.
    const auto mounted_a = [](std::vector<std::string> v) {
        v.push_back("Equipment_holder_a");
        return v;
    };
    // The same for the rifle's lamps and lasers, which go with the other mount. The pistol's rows
    // use neither helper, as its parts come without mounts.
    const auto mounted_b = [](std::vector<std::string> v) {
        v.push_back("Equipment_holder_b");
        return v;
    };
    // Rows that look alike differ on purpose. Picking red_dot_a over itself drops the old one,
    // while lamp_a over itself drops nothing although the item is gone. A lamp_laser part pushes
    // laser_a off, but lamp_a joins it. On both weapons suppressor_d drops at 2 and other
    // attachments at 0. "Scope_B" shows that names are matched by case.
    const AttachmentCase cases[] = {
        {"axe held: attachments are refused", Held::axe, {}, "scope_b", false, {}, {}},
        {"axe held: a lamp is refused", Held::axe, {}, "lamp_a", false, {}, {}},
        {"rifle: scope_b gives way to red_dot_c", Held::rifle, mounted_a({"scope_b"}), "red_dot_c", true,
         {{"scope_b", 0}}, mounted_a({"red_dot_c"})},
        {"rifle: red_dot_a again is an exchange", Held::rifle, mounted_a({"red_dot_a"}), "red_dot_a", true,
         {{"red_dot_a", 0}}, mounted_a({"red_dot_a"})},
        {"rifle: optics drop in catalogue order", Held::rifle, mounted_a({"scope_c", "red_dot_b"}), "scope_a", true,
         {{"red_dot_b", 0}, {"scope_c", 0}}, mounted_a({"scope_a"})},
        {"rifle: lamp_a gives way to lamp_laser_b", Held::rifle, mounted_b({"lamp_a"}), "lamp_laser_b", true,
         {{"lamp_a", 0}}, mounted_b({"lamp_laser_b"})},
        {"rifle: lamp_a again is used up", Held::rifle, mounted_b({"lamp_a"}), "lamp_a", true, {},
         mounted_b({"lamp_a"})},
        {"rifle: laser_a gives way to lamp_laser_a", Held::rifle, mounted_b({"laser_a"}), "lamp_laser_a", true,
         {{"laser_a", 0}}, mounted_b({"lamp_laser_a"})},
        {"rifle: lamp_a and laser_a share the mount", Held::rifle, mounted_b({"laser_a"}), "lamp_a", true, {},
         mounted_b({"lamp_a", "laser_a"})},
        {"rifle: first lamp on a bare rifle", Held::rifle, {}, "lamp_laser_a", true, {}, mounted_b({"lamp_laser_a"})},
        {"rifle: the fourth suppressor drops 2 m up", Held::rifle, {"suppressor_d"}, "suppressor_a", true,
         {{"suppressor_d", 2}}, {"suppressor_a"}},
        {"rifle: suppressor_c again is an exchange", Held::rifle, {"suppressor_c"}, "suppressor_c", true,
         {{"suppressor_c", 0}}, {"suppressor_c"}},
        {"rifle: the second suppressor has no row", Held::rifle, {}, "suppressor_b", false, {}, {}},
        {"rifle: a name outside the catalogue", Held::rifle, {}, "Scope_B", false, {}, {}},
        {"pistol: lamp_laser_a gives way to laser_a", Held::pistol, {"lamp_laser_a"}, "laser_a", true,
         {{"lamp_laser_a", 0}}, {"laser_a"}},
        {"pistol: the laser family drops in order", Held::pistol, {"lamp_laser_b", "laser_a"}, "lamp_laser_a", true,
         {{"laser_a", 0}, {"lamp_laser_b", 0}}, {"lamp_laser_a"}},
        {"pistol: red_dot_a again is an exchange", Held::pistol, {"red_dot_a"}, "red_dot_a", true, {{"red_dot_a", 0}},
         {"red_dot_a"}},
        {"pistol: suppressor_d to suppressor_c", Held::pistol, {"suppressor_d"}, "suppressor_c", true,
         {{"suppressor_d", 2}}, {"suppressor_c"}},
        {"pistol: no lamp_a", Held::pistol, {}, "lamp_a", false, {}, {}},
        {"pistol: no scopes", Held::pistol, {"red_dot_a"}, "scope_a", false, {}, {"red_dot_a"}},
        {"pistol: only the first red dot", Held::pistol, {}, "red_dot_b", false, {}, {}},
    };
    // A new rig for each row keeps fitted parts and drops left lying from leaking into the next.
    for (const AttachmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        PickupRig rig(c.held);
        rig.fit(c.before);
        // The handle turns false once its object is destroyed, which is how the test sees that the
        // item was taken.
        const Ref<GameObject> item(&rig.place(c.picked));
        rig.use();
        EXPECT_EQ(bool(item), !c.taken) << "the picked pickup goes only when it is taken";
        EXPECT_EQ(rig.clicks(), c.taken ? 1 : 0);
        // Compared unsorted: with red_dot_b and scope_c both fitted, red_dot_b must be made first.
        EXPECT_EQ(rig.last_dropped, c.dropped);
        const bool pistol = c.held == Held::pistol;
        EXPECT_EQ(sorted(pistol ? rig.pistol_fitted() : rig.rifle_fitted()), sorted(c.after));
        // fit() put the starting parts on the pistol, so any bool true on the rifle here would
        // have been set by the pickup.
        if (pistol) {
            EXPECT_EQ(rig.rifle_fitted(), std::vector<std::string>{}) << "the rifle put away is left alone";
        }
    }
}

// There is no flag for a refusal, since a weapon is taken in every row. The last field is the
// weapon expected in hand afterwards.
struct WeaponCase {
    const char* name;
    Held held;
    const char* picked;
    std::vector<Dropped> dropped;
    Held now;
};

// The row from rifle to rifle shows that a weapon of the same kind is still exchanged: a copy
// drops 2 m up and the rifle stays in hand.
TEST(Pickup, WeaponRowsExchangeTheHeldWeapon) {
    const WeaponCase cases[] = {
        {"rifle to pistol", Held::rifle, "old_pistol", {{"Assault57", 2}}, Held::pistol},
        {"rifle to rifle is an exchange", Held::rifle, "Assault57", {{"Assault57", 2}}, Held::rifle},
        {"rifle to axe", Held::rifle, "axe", {{"Assault57", 2}}, Held::axe},
        {"axe to pistol", Held::axe, "old_pistol", {{"axe", 2}}, Held::pistol},
        {"pistol to rifle", Held::pistol, "Assault57", {{"old_pistol", 2}}, Held::rifle},
    };
    for (const WeaponCase& c : cases) {
        SCOPED_TRACE(c.name);
        PickupRig rig(c.held);
        const Ref<GameObject> item(&rig.place(c.picked));
        rig.use();
        EXPECT_FALSE(item);
        EXPECT_EQ(rig.clicks(), 0) << "weapons make no click";
        EXPECT_EQ(rig.last_dropped, c.dropped);
        // All three objects are checked in every row, so a weapon left active beside the new one
        // fails as well as one that is missing.
        EXPECT_EQ(rig.rifle_obj->active_self(), c.now == Held::rifle);
        EXPECT_EQ(rig.axe_obj->active_self(), c.now == Held::axe);
        EXPECT_EQ(rig.pistol_obj->active_self(), c.now == Held::pistol);
        // The controller's own state must agree with the objects shown. The rifle and pistol are
        // checked through their bools and the axe through its icon.
        EXPECT_EQ(rig.pc->assault57_bool, c.now == Held::rifle);
        EXPECT_EQ(rig.pc->old_pistol_bool, c.now == Held::pistol);
        EXPECT_EQ(rig.pc->Icon_fireaxe->active_self(), c.now == Held::axe);
        EXPECT_TRUE(rig.arms->active_self());
    }
}

// Calls Drop() without a ray or a press, which lets it test names that no pickup leads to, and
// names that must make nothing.
TEST(Pickup, DropMakesTheCopyOfItsRowAtThePlayer) {
    const struct {
        const char* which;
        std::vector<Dropped> dropped;
    } cases[] = {
        {"lamp_laser_b", {{"lamp_laser_b", 0}}},
        {"suppressor_b", {{"suppressor_b", 0}}},  // the row no pickup reaches: the second suppressor's template
        {"suppressor_d", {{"suppressor_d", 2}}},
        {"Assault57", {{"Assault57", 2}}},
        {"axe", {{"axe", 2}}},
        {"suppressor_clustersub", {}},  // a template's name is no catalogue name
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        PickupRig rig(Held::rifle);
        rig.pc->Drop(c.which);
        // No frame runs between the drop and this reading, so the height is the one the copy was
        // made at.
        EXPECT_EQ(rig.dropped(), c.dropped);
        // Nothing was placed in this test, so every object found is a drop. A copy with a parent
        // would be carried along by it instead of lying free.
        for (GameObject* o : rig.scene.find_objects_with_tag("eq"))
            EXPECT_EQ(o->transform().parent(), nullptr) << "a free object of the scene";
    }
}

TEST(Pickup, AWeaponPutAwayKeepsItsAttachmentsAndADroppedItemIsPickedAgain) {
    // One rig is used for the whole sequence, because what is tested is the state that lasts from
    // one press to the next.
    PickupRig rig(Held::rifle);
    rig.place("scope_b");
    rig.use();
    rig.place("old_pistol");
    rig.use();
    // Stops here if the exchange failed; otherwise the red dot would go on the rifle and the
    // checks below would mislead.
    ASSERT_TRUE(rig.pistol_obj->active_self());
    rig.place("red_dot_a");
    rig.use();
    EXPECT_EQ(rig.pistol_fitted(), std::vector<std::string>{"red_dot_a"});
    rig.place("Assault57");
    rig.use();
    ASSERT_TRUE(rig.rifle_obj->active_self());
    // The sight and its mount were set by the first press and have outlasted two exchanges of
    // weapon.
    EXPECT_EQ(sorted(rig.rifle_fitted()), sorted({"scope_b", "Equipment_holder_a"}));
    EXPECT_TRUE(rig.pistol->fitted.red_dot_a) << "the pistol put away keeps its sight";

    // The scope that a red dot pushes off lies at the player; looked at, it
    // is taken back and the red dot falls in its place.
    rig.place("red_dot_c");
    rig.use();
    // The scope placed at the start was used up by the first press, so the one found by this ID is
    // the drop the red dot pushed off.
    GameObject* scope = nullptr;
    for (GameObject* o : rig.scene.find_objects_with_tag("eq"))
        if (o->get_component<equipment>()->ID == "scope_b") scope = o;
    ASSERT_NE(scope, nullptr);
    // Its body would otherwise let it fall away from the spot it is moved to before the ray is
    // cast.
    scope->get_component<RigidBody>()->set_kinematic(true);
    scope->transform().set_position(rig.pivot->transform().position() + Vector3(0, 0, 1.5f));
    // Runs one frame with the scope at its new place before use() presses the key.
    rig.frames(1);
    rig.use();
    EXPECT_EQ(sorted(rig.rifle_fitted()), sorted({"scope_b", "Equipment_holder_a"}));
}

TEST(Pickup, TheUseRayTakesOnlyPickups) {
    {
        SCOPED_TRACE("a miss changes nothing");
        PickupRig rig(Held::rifle);
        rig.use();
        EXPECT_EQ(rig.last_dropped, std::vector<Dropped>{});
        EXPECT_EQ(rig.clicks(), 0);
    }
    {
        SCOPED_TRACE("an untagged object in front of a pickup hides it");
        PickupRig rig(Held::rifle);
        const Ref<GameObject> item(&rig.place("scope_a"));
        GameObject& wall = rig.scene.create_object("Wall");
        // The wall covers 0.75 to 0.85 m ahead and the pickup begins at 1.35 m, so the ray meets
        // the wall first.
        wall.transform().set_position(rig.pivot->transform().position() + Vector3(0, 0, 0.8f));
        wall.add_component<BoxCollider>().set_size({1, 1, 0.1f});
        rig.use();
        EXPECT_TRUE(item);
        EXPECT_FALSE(rig.rifle->fitted.scope_a);
    }
    {
        SCOPED_TRACE("a collider on a child of the pickup takes the pickup");
        PickupRig rig(Held::rifle);
        // Built by hand because place() puts collider and equipment on one object. Here the ray
        // hits the child, while the equipment to read and the object to remove are on the root.
        GameObject& root = rig.scene.create_object("Pickup");
        root.set_tag("eq");
        root.transform().set_position(rig.pivot->transform().position() + Vector3(0, 0, 1.5f));
        root.add_component<RigidBody>().set_kinematic(true);
        root.add_component<equipment>().ID = "scope_c";
        GameObject& part = rig.scene.create_object("Lens", &root);
        part.set_tag("eq");
        part.add_component<BoxCollider>().set_size({0.3f, 0.3f, 0.3f});
        const Ref<GameObject> item(&root);
        rig.use();
        EXPECT_FALSE(item);
        EXPECT_TRUE(rig.rifle->fitted.scope_c);
    }
}

TEST(Pickup, BadPickupsAreSaidOnceAndNothingBreaks) {
    {
        SCOPED_TRACE("tagged \"eq\" without an equipment");
        PickupRig rig(Held::rifle);
        // Not made with place(), which would give it the equipment that this case needs to be
        // absent.
        GameObject& o = rig.scene.create_object("Fake");
        o.set_tag("eq");
        o.transform().set_position(rig.pivot->transform().position() + Vector3(0, 0, 1.5f));
        o.add_component<BoxCollider>().set_size({0.3f, 0.3f, 0.3f});
        // Begins after the rig is built, so messages from the setup are not counted.
        LogCapture said;
        rig.use();
        // The second press on the same object must add no line to the log.
        rig.use();
        ASSERT_EQ(said.lines.size(), 1u) << said.text();
        EXPECT_TRUE(said.contains(": polygon_fps_controller: /Fake is tagged \"eq\" but has no equipment")) << said.text();
    }
    {
        SCOPED_TRACE("a drop template left empty");
        PickupRig rig(Held::rifle);
        // The constructor has filled all templates, so this leaves scope_b's as the one empty
        // slot.
        rig.pc->pickups.scope_b = {};
        rig.fit({"scope_b", "Equipment_holder_a"});
        LogCapture said;
        rig.place("red_dot_c");
        rig.use();
        // Puts the scope back beside the red_dot_c just mounted, so the next press replaces both.
        // The scope's empty template comes up a second time without a second message, and
        // red_dot_c is the one drop that appears.
        rig.fit({"scope_b"});
        rig.place("red_dot_d");
        rig.use();
        ASSERT_EQ(said.lines.size(), 1u) << said.text();
        EXPECT_TRUE(said.contains(": polygon_fps_controller: scope_b is not set")) << said.text();
        EXPECT_TRUE(rig.rifle->fitted.red_dot_d) << "the item is still taken";
        EXPECT_EQ(rig.last_dropped, (std::vector<Dropped>{{"red_dot_c", 0}})) << "the red dot it replaced drops";
    }
}

}  // namespace

namespace {

// What the loader says about pickups that cannot work, each at its line.
TEST(Pickup, BrokenPickupsAreSaidAtLoad) {
    // This test has no rig, so it registers the components itself before the loader needs them by
    // name.
    register_engine_components(ComponentRegistry::instance());
    register_game_components(ComponentRegistry::instance());
    AudioSystem::force_null_backend(true);
    Scene s;
    const LoadResult r = load_level_text(s, R"({
  "templates": [
    {"name": "Scope", "tag": "eq", "components": [{"type": "equipment", "ID": "scope_a"}, {"type": "BoxCollider"}]},
    {"name": "Red", "tag": "eq", "components": [{"type": "BoxCollider"}]}
  ],
  "objects": [
    {"name": "Player", "components": [{"type": "polygon_fps_controller", "cam": "@/Player", "scope_b": "#Scope",
                                       "red_dot_a": "#Red"}]},
    {"name": "Fake", "tag": "eq", "components": [{"type": "BoxCollider"}]},
    {"name": "Blank", "tag": "eq", "components": [{"type": "equipment"}, {"type": "BoxCollider"}]},
    {"name": "Loose", "components": [{"type": "equipment", "ID": "lamp_a"}]}
  ]})",
                                         "pickups.json");
    // The broken pickups are warnings and not errors: the level must still load.
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<std::string> about;
    // Leave out the body's own references, and the long list of unset templates.
    for (const std::string& w : r.warnings)
        if (w.ends_with(" is not set")) continue;
        else if (w.find("the drop templates") != std::string::npos) about.push_back(w.substr(0, w.find(", lamp_laser_b")));
        else about.push_back(w);
    EXPECT_EQ(about, (std::vector<std::string>{
                         "pickups.json:7: /Player: polygon_fps_controller: polygon_fps_controller.red_dot_a: #Red is not "
                         "a pickup (tagged \"eq\" with an equipment); a dropped red_dot_a cannot be picked up again",
                         "pickups.json:7: /Player: polygon_fps_controller: polygon_fps_controller.scope_b: #Scope has "
                         "equipment.ID \"scope_a\"; a dropped scope_b comes back as that",
                         "pickups.json:7: /Player: polygon_fps_controller: /Fake is tagged \"eq\" but has no equipment; E "
                         "on it picks up nothing",
                         "pickups.json:7: /Player: polygon_fps_controller: the drop templates lamp_a, lamp_laser_a",
                         "pickups.json:10: /Blank: equipment: ID is empty: pressing E on it picks up nothing",
                         "pickups.json:11: /Loose: equipment: on an object tagged \"Untagged\": the use ray takes only "
                         "objects tagged \"eq\", so E never picks it up",
                     }))
        << ::testing::PrintToString(r.warnings);
}

}  // namespace
