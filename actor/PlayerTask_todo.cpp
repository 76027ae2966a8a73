// Build scaffold while the fighter runtime is written: empty bodies of the
// operations declared in PlayerTask.h, PlayerModel.h and PlayerResource.h.
// Each section is removed as its real code lands; the file goes when empty.
#include "actor/PlayerModel.h"
#include "actor/PlayerResource.h"
#include "actor/PlayerTask.h"
#include "actor/CollisionSet.h"
#include "actor/MotionEvent.h"
#include "engine/NextModel.h"
#include "engine/NextSoundBank.h"

// == CORE: per-frame operations ==
void PlayerTask::PlayVoice(int32_t, bool) {}
// == MGR: set-up and resources ==
