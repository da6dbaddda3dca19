/*
 * Registers six lists as fields and the seventh, which is filled during play, as state.
 */
#include "game/destruction/find_destory_able_props.h"

namespace warren {

void find_destory_able_props::reflect(Reflector& r) {
    r.field("objs_1", objs_1);
    r.field("objs_2", objs_2);
    r.field("objs_3", objs_3);
    r.field("objs_4", objs_4);
    r.field("objs_5", objs_5);
    r.field("objs_6", objs_6);
    r.state("objs_7", objs_7);
}

}  // namespace warren
