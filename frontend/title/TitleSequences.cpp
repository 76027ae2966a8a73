/*
 * Ties the front screens to the sequence factory, which looks creators up by id. Small functions
 * of the signature it expects forward to the screens' own Create.
 */
#include "frontend/title/TitleSequences.h"

#include "app/SequenceFactory.h"
#include "frontend/title/BonusStage.h"
#include "frontend/title/TitleScreens.h"
#include "frontend/title/UCSeq.h"

namespace {

CNextSequence* MakeLogos(void*) { return CorpLogo::Create(); }
CNextSequence* MakeOpening(void*) { return Opening::Create(); }
CNextSequence* MakeTitle(void*) { return Title::Create(); }
CNextSequence* MakeBonus(void*) { return BonusStage::Create(); }

// Create can answer null, so the notice is set only on a real object. Without a notice the
// placeholder draws nothing and just counts down.
CNextSequence* MakePlaceholder(const char* name, int32_t follower, const char* notice) {
    UCSeq* placeholder = UCSeq::Create(name, follower);
    if (placeholder && notice) placeholder->ShowNotice(notice);
    return placeholder;
}

}  // namespace

void RegisterPlaceholderSequence() { SetPlaceholderMaker(MakePlaceholder); }

void RegisterTitleSequences() {
    RegisterPlaceholderSequence();
    // Only where nothing is installed yet: the modes that start elsewhere
    // wrap the logos' creator and must keep their wrapper.
    const struct {
        int32_t id;
        SequenceCreator creator;
    } screens[] = {{SequenceId::CorpLogo, MakeLogos},
                   {SequenceId::Opening, MakeOpening},
                   {SequenceId::Title, MakeTitle},
                   {SequenceId::BonusStage, MakeBonus}};
    // Each id is checked on its own, so one wrapped creator does not keep the others from being
    // installed.
    for (const auto& s : screens)
        if (!GetSequenceCreator(s.id)) RegisterSequenceCreator(s.id, s.creator);
}
