// TemplateCopy: a level sets down a copy of a library template with one object.

#include <gtest/gtest.h>

#include "engine/scene/template_copy.h"
#include "tests/engine/scene/test_components.h"

namespace warren::test {
namespace {

TEST(TemplateCopy, PlacesACopyUnderItselfWithItsOwnReferencesAndOnlyOfATemplate) {
    register_test_components();
    Scene scene;
    GameObject& crate = scene.create_template("Crate");
    crate.transform().set_local_position({5, 5, 5});  // a template's own place does not count
    GameObject& lid = scene.create_object("Lid", &crate);
    lid.transform().set_local_position({0, 1, 0});
    crate.add_component<Recorder>().target = Ref<GameObject>(lid);
    GameObject& loose = scene.create_object("Loose");

    GameObject* placed[2];
    // The first original is a template and must be copied; the second is an ordinary scene object
    // and must be refused.
    const GameObject* originals[] = {&crate, &loose};
    for (int i = 0; i < 2; ++i) {
        // The original is assigned only after add_component returns, so both placements are built
        // inside a scope and their copies are looked at once it has closed.
        Scene::BuildScope build(scene);
        GameObject& at = scene.create_object(i == 0 ? "Crate A" : "Wrong");
        at.transform().set_position({2, 0, 3});
        at.transform().set_rotation(Quaternion::euler({0, 90, 0}));
        at.add_component<TemplateCopy>().original = Ref<GameObject>(const_cast<GameObject*>(originals[i]));
        placed[i] = &at;
    }
    const auto* ok = placed[0]->get_component<TemplateCopy>();
    ASSERT_NE(ok->copy(), nullptr);
    const GameObject& copy = *ok->copy();
    EXPECT_EQ(copy.transform().parent(), &placed[0]->transform());
    // The copy sits exactly on its placement: had the template's own (5,5,5) counted, it would be
    // off by that much, turned.
    EXPECT_NEAR((copy.transform().position() - Vector3{2, 0, 3}).magnitude(), 0, 1e-5f);
    const GameObject& copied_lid = copy.transform().find("Lid")->game_object();
    // The reference must lead to the lid inside the copy, not to the template's lid it was set to.
    EXPECT_EQ(copy.get_component<Recorder>()->target.get(), &copied_lid);
    // The lid's offset (0,1,0) lies on the turning axis, so the 90 degree turn leaves it alone:
    // (2,0,3) + (0,1,0) = (2,1,3).
    EXPECT_NEAR((copied_lid.transform().position() - Vector3{2, 1, 3}).magnitude(), 0, 1e-5f);

    EXPECT_EQ(placed[1]->get_component<TemplateCopy>()->copy(), nullptr);
    EXPECT_TRUE(placed[1]->transform().children().empty());
    std::vector<std::string> warnings;
    placed[1]->get_component<TemplateCopy>()->configuration_warnings(warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("original (/Loose) is a scene object, not a template"), std::string::npos) << warnings[0];
}

}  // namespace
}  // namespace warren::test
