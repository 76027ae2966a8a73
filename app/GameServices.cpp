/*
 * Keeps the battle, menu and online service objects in use, each pointer starting at a static
 * default so that the getters have an object to return before a part installs its own. The setters
 * store the pointer without taking ownership.
 */
#include "app/GameServices.h"

namespace {
IBattleServices g_defaultBattle;
IMenuServices g_defaultMenus;
IOnlineServices g_defaultOnline;
IBattleServices* g_battle = &g_defaultBattle;
IMenuServices* g_menus = &g_defaultMenus;
IOnlineServices* g_online = &g_defaultOnline;
}  // namespace

IBattleServices& GetBattleServices() { return *g_battle; }
void SetBattleServices(IBattleServices* services) { g_battle = services ? services : &g_defaultBattle; }
IMenuServices& GetMenuServices() { return *g_menus; }
void SetMenuServices(IMenuServices* services) { g_menus = services ? services : &g_defaultMenus; }
IOnlineServices& GetOnlineServices() { return *g_online; }
void SetOnlineServices(IOnlineServices* services) { g_online = services ? services : &g_defaultOnline; }
