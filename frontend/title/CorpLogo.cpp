#include "frontend/title/CorpLogo.h"

#include <new>

#include "app/Application.h"
#include "app/Fade.h"
#include "app/SequenceFactory.h"
#include "frontend/title/TitleScreens.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextPass.h"
#include "engine/NextTex.h"

namespace CorpLogo {

const LogoEntry kLogos[2] = {{"ostrel.dds", 240}, {"pellwick.dds", 240}};

namespace {

constexpr uint32_t kLastPriority = 0xFFFFFFFEu;

uint32_t Grey(float progress, bool falling) {
    uint32_t c = static_cast<uint32_t>(progress * 255.0f);
    if (c > 255) c = 255;
    if (falling) c = 255 - c;
    return c << 24 | c << 16 | c << 8 | c;
}

}  // namespace

CNextSequence* Create() { return new (std::nothrow) Sequence; }

Sequence::~Sequence() {
    // The loader must not write into the buffers once they are gone.
    if (lastRequest_ && NextFile::IsRequestBusy(lastRequest_)) NextFile::WaitIdle();
    for (int i = 0; i < 2; ++i) {
        sprites_[i].Detach();
        if (textures_[i]) textures_[i]->Release();
        NextBuffer::Free(&files_[i]);
    }
}

void Sequence::RequestFiles() {
    ResetFade();
    GetApplication()->SetClearColor(0xFF000000u);
    NextFile::RequestSetDirectory("data/menu/corplogo/");
    for (int i = 0; i < 2; ++i) NextFile::RequestRead(kLogos[i].file, &files_[i]);
    lastRequest_ = NextFile::RequestResetDirectory();
    GetFrontScreenServices().SetCockpitVisible(0, 1);
}

void Sequence::Build() {
    CApplication* app = GetApplication();
    CNextGraphic* graphic = app->Graphic();
    INextSpriteManager* batch = app->GetSpriteManager();
    ShowSequenceSection(this);
    SpriteBeginEndManager::Create(&section_, batch, kLastPriority, false);
    const float cx = graphic ? graphic->RenderWidth() / 2.0f : 640.0f;
    const float cy = graphic ? graphic->RenderHeight() / 2.0f : 384.0f;
    for (int i = 0; i < 2; ++i) {
        // A missing logo leaves its texture empty; its phases still run.
        if (graphic && graphic->TexManager() && files_[i].data) {
            textures_[i] = graphic->TexManager()->LoadFromMemory(files_[i].data, static_cast<size_t>(files_[i].size),
                                                                 kLogos[i].file, false);
        }
        NextBuffer::Free(&files_[i]);
        CNextSprite& s = sprites_[i];
        s.SetManager(batch);
        s.SetTexture(textures_[i]);
        s.SetFlags(CNextSprite::kWholeTexture);
        s.SetPosition(cx, cy);
        s.SetColor(0x00000000u);
        section_.InsertByPriority(&s, kLastPriority);
    }
    SpriteBeginEndManager::CreateEnd(&section_, batch, kLastPriority);
    // Headless runs read this line: the loader decides when the logos start.
    NextDebug::Printf("kd10: frame %u: logos built\n", app->GetUpdateCount());
    logo_ = 0;
    skip_ = 0;
    phase_ = 0;
    frame_ = 0;
    progress_ = 0.0f;
}

// One frame of a phase of the given length; at its end the next phase
// starts from 0.
void Sequence::Advance(int32_t length, int nextPhase) {
    if (frame_ < length) ++frame_;
    progress_ = length > 0 ? static_cast<float>(frame_) / static_cast<float>(length) : 1.0f;
    if (frame_ >= length) {
        phase_ = nextPhase;
        frame_ = 0;
        progress_ = 0.0f;
    }
}

void Sequence::Tick() {
    // The logos are the first screen: from the frame after their first one
    // the start-up they do not draw goes on, a step a frame.
    GetApplication()->StartDeferredStep();
    IFrontScreenServices& services = GetFrontScreenServices();
    for (int i = 0; i < 2; ++i) sprites_[i].SetEnabled(i == logo_);
    CNextSprite& s = sprites_[logo_];
    switch (phase_) {
    case 0:
        Advance(kFadeInFrames, 1);
        s.SetColor(phase_ == 0 ? Grey(progress_, false) : 0xFFFFFFFFu);
        break;
    case 1:
        if (GetLogosSeen() && services.IsAnyJoinRequest()) {
            frame_ = 0, progress_ = 0.0f, phase_ = 3, skip_ = 1;
            return;
        }
        Advance(kHoldFrames, 2);
        s.SetColor(0xFFFFFFFFu);
        break;
    case 2:
        if (services.IsAnyJoinRequest()) {
            frame_ = 0, progress_ = 0.0f, phase_ = 3;
            if (GetLogosSeen()) skip_ = 1;
            break;
        }
        Advance(kLogos[logo_].displayFrames, 3);
        s.SetColor(0xFFFFFFFFu);
        break;
    default:
        Advance(kFadeOutFrames, 0);
        if (phase_ == 3) {
            s.SetColor(Grey(progress_, true));
            break;
        }
        s.SetColor(0x00000000u);
        ++logo_;
        if (logo_ >= 2 || skip_) {
            skip_ = 1;
            logo_ = logo_ >= 2 ? 1 : logo_;
            ChangeState(3);
        }
        break;
    }
    // A join request counts only in the frame it is tested.
    if (!skip_) services.ClearJoinRequests();
}

void Sequence::Step(int32_t state) {
    if (state == 2) {
        Tick();
        return;
    }
    HideSequenceSection(this);
    SetLogosSeen(true);
    Finish();
    EndSequence(this, SequenceId::Opening);
}

}  // namespace CorpLogo
