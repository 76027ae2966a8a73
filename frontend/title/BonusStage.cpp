/*
 * Shows one full-screen picture between two fades, then hands over to the stage intro sequence.
 * The sequence is a small state machine: it creates the picture task, waits for its loading, holds
 * the picture for a counted time and fades out. The task gets its texture from a file read or from
 * the texture manager, and keeps one reference until it is destroyed.
 */
#include "frontend/title/BonusStage.h"

#include <new>

#include "app/Application.h"
#include "app/Fade.h"
#include "app/SequenceFactory.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextTex.h"

namespace {
constexpr const char* kPicture = "bonus.dds";
}

BonusPictureTask::BonusPictureTask(INextTaskManager* manager, CNextScene* scene)
    : CNextTask(manager, scene, 0, nullptr) {}

BonusPictureTask::~BonusPictureTask() {
    NextBuffer::Free(&file_);
    if (texture_) texture_->Release();
}

// Polled until it returns true. The first call always returns false, even when the texture is
// already held and no read is queued; later calls wait for the file queue to go idle.
bool BonusPictureTask::RequestLoad() {
    if (loaded_) return true;
    CNextGraphic* graphic = GetApplication()->Graphic();
    INextTexManager* textures = graphic ? graphic->TexManager() : nullptr;
    if (!requested_) {
        requested_ = 1;
        if (!textures || !textures->Find(kPicture)) {
            NextFile::RequestSetDirectory("data/menu/bonus/");
            NextFile::RequestRead(kPicture, &file_);
            NextFile::RequestResetDirectory();
        }
        return false;
    }
    if (NextFile::IsBusy()) return false;
    loaded_ = 1;
    return true;
}

bool BonusPictureTask::Initialise() {
    CApplication* app = GetApplication();
    CNextGraphic* graphic = app->Graphic();
    INextTexManager* textures = graphic ? graphic->TexManager() : nullptr;
    if (textures) {
        if (file_.data && file_.size > 0)
            texture_ = textures->LoadFromMemory(file_.data, static_cast<size_t>(file_.size), kPicture, true);
        else if (INextTex* held = textures->Find(kPicture)) {
            // The destructor releases once whichever way the texture came, so a shared one needs
            // its own reference here.
            held->AddRef();
            texture_ = held;
        }
    }
    NextBuffer::Free(&file_);
    sprite_.SetManager(app->GetSpriteManager());
    sprite_.SetTexture(texture_);
    sprite_.SetEnabled(texture_ != nullptr);
    if (graphic) sprite_.SetPosition(graphic->RenderWidth() * 0.5f, graphic->RenderHeight() * 0.5f);
    if (scene_) scene_->InsertByPriority(&sprite_, 0xFFFFFFFEu);
    initialised_ = 1;
    return true;
}

void BonusPictureTask::Step() {
    // Centred again on each step, so the picture follows a change of render size.
    if (CNextGraphic* graphic = GetApplication()->Graphic())
        sprite_.SetPosition(graphic->RenderWidth() * 0.5f, graphic->RenderHeight() * 0.5f);
    sprite_.SetRotation(sprite_.GetRotation() * 0.001f);
}

BonusStage* BonusStage::Create() { return new (std::nothrow) BonusStage; }

void BonusStage::Run() {
    switch (state_) {
    case 0:
        if (taskManager_) {
            if (auto* picture = new (std::nothrow) BonusPictureTask(taskManager_, &section_)) loading_.Add(picture);
        }
        loading_.StartAll();
        ChangeState(1);
        break;
    case 1:
        // The loader is stepped only once loading has ended, and a true result keeps this state
        // for another run.
        if (loading_.IsLoading() || loading_.Step()) break;
        ShowSequenceSection(this);
        ChangeState(2);
        break;
    case 2:
        if (taskManager_) taskManager_->Run();
        if (stateChanged_) {
            FadeIn();
            // Frames count only after the fade-in ends: the first such run makes it 1, and the
            // kFrames-th leaves.
            frames_ = 0;
        } else if (IsFadeEnd() && ++frames_ >= kFrames) {
            ChangeState(3);
        }
        break;
    case 3:
        if (stateChanged_) FadeOut();
        if (taskManager_) taskManager_->Run();
        // Not tested in the run that starts the fade-out, so the finished fade-in is not mistaken
        // for its end.
        if (!stateChanged_ && IsFadeEnd()) {
            HideSequenceSection(this);
            EndSequence(this, SequenceId::StageIntro);
        }
        break;
    default:
        break;
    }
}
