/*
 * Holds one process-wide income device pointer; setting it deletes nothing.
 */
#include "board/IncomeDevice.h"

namespace {
IIncome* g_income = nullptr;
}  // namespace

IIncome* GetIncomeDevice() { return g_income; }
void SetIncomeDevice(IIncome* income) { g_income = income; }
