/*
 * A waiting sequence that draws nothing of its own: it requests its end on the first Run that
 * finds no file work busy and the given loader, if there is one, finished.
 */
#include "battle/BattleLoading.h"

#include <new>

#include "app/SequenceFactory.h"
#include "engine/NextFile.h"
#include "engine/NextSequence.h"
#include "engine/NextTask.h"

namespace {

class BattleLoading final : public CNextSequence {
public:
    explicit BattleLoading(CNextTaskInitHelper* load) : load_(load) {}
    void Run() override {
        // An end already requested must not be requested a second time.
        if (IsEndRequested()) return;
        if (NextFile::IsBusy() || (load_ && load_->IsLoading())) return;
        RequestSequenceEnd(this);
    }

private:
    CNextTaskInitHelper* load_;
};

}  // namespace

CNextSequence* CreateBattleLoading(void* loadList) {
    return new (std::nothrow) BattleLoading(static_cast<CNextTaskInitHelper*>(loadList));
}
