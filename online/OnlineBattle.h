// The battle's online session: the versus session of the application's
// holder with the matching network's leave steps, installed for the battle
// that the online menus start and removed when online play is left.
#pragma once

namespace kdcs::net {

void InstallOnlineBattle();
void RemoveOnlineBattle();

}  // namespace kdcs::net
