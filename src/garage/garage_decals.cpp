// The decal editor.
#include "garage/main_menu.h"

#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"

namespace garage {

void main_menu::ResetDecals()
{
    decal = nullptr;
    platform::Object* holder = car ? car->FindChild("decals") : nullptr;
    if (!holder)
        return;
    // Destroying marks a decal and frees it at the end of the frame, so the walk stays whole.
    for (platform::Object* child : holder->Children())
        if (GetWorld().Store().GetInt(profile::Key(car->Name(), "Decal", child->Name())) != 1)
            child->Destroy();
}

}
