/*
 * Dispatches each frame by state number, with the finished check first, so a screen gets no
 * further Step once Finish has been called.
 */
#include "app/LoadingSequence.h"

#include "app/SequenceFactory.h"
#include "engine/NextFile.h"

void LoadingSequence::Run() {
    if (finished_) {
        RequestSequenceEnd(this);
        return;
    }
    switch (GetState()) {
    case 0:
        RequestFiles();
        ChangeState(1);
        break;
    case 1:
        if (NextFile::IsBusy()) break;
        Build();
        ChangeState(2);
        break;
    default: Step(GetState()); break;
    }
}
