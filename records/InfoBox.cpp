/*
 * Keeps the installed box's pointer, null at first, without owning it.
 */
#include "records/InfoBox.h"

namespace {
IInfoBox* g_infoBox = nullptr;
}  // namespace

IInfoBox* GetInfoBox() { return g_infoBox; }
void SetInfoBox(IInfoBox* box) { g_infoBox = box; }
