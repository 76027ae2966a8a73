#include "app/GameServices.h"

namespace {
IIncome* g_income = nullptr;
IInfoBox* g_infoBox = nullptr;
}  // namespace

IIncome* GetIncomeDevice() { return g_income; }
void SetIncomeDevice(IIncome* income) { g_income = income; }
IInfoBox* GetInfoBox() { return g_infoBox; }
void SetInfoBox(IInfoBox* box) { g_infoBox = box; }
