// The sample fighter posed for collision tests: its skeleton, motions and
// collision sets read back from the generated motion pack, and an actor
// that answers its sets.
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "actor/CharaTask.h"
#include "actor/CollisionSet.h"
#include "actor/MotionEvent.h"
#include "engine/Math3D.h"
#include "engine/NextBlob.h"
#include "engine/NextBone.h"
#include "tools/mkfighter/SampleFighter.h"

class PosedFighter {
public:
    PosedFighter() : pack_(fighter::MotionPack()) {
        const kit::Bytes skeleton = fighter::Skeleton();
        EXPECT_EQ(0, kinetic.LoadSkeleton(skeleton.data(), skeleton.size()));
        kinetic.BuildHierarchy();
        const NextBlob::View view = NextBlob::Relocate(pack_.data(), pack_.size());
        EXPECT_TRUE(view);
        const uint32_t n = view.Count() / 4;
        motionCount = n;
        for (uint32_t m = 0; m < n; ++m) {
            const NextBlobEntry e = view.Entry(m);
            EXPECT_EQ(0, kinetic.GetData()->AddMotion(const_cast<uint8_t*>(e.data), e.size, true));
        }
        for (uint32_t m = 0; m < n; ++m) {
            attack.emplace_back(CCollision::Create(0, &kinetic, static_cast<int32_t>(m)));
            body.emplace_back(CCollision::Create(1, &kinetic, static_cast<int32_t>(m)));
            events.emplace_back(new CMotionEvent);
            const NextBlobEntry a = view.Entry(n + m), b = view.Entry(2 * n + m), ev = view.Entry(3 * n + m);
            EXPECT_EQ(0, attack.back()->Load(a.data, a.size));
            EXPECT_EQ(0, body.back()->Load(b.data, b.size));
            EXPECT_EQ(0, events.back()->Load(ev.data, ev.size));
        }
    }

    // Poses the skeleton at a motion frame, placed at (x, y) and mirrored
    // for facing 1 as the fighter model is; posed twice, so the previous
    // bone positions are the same.
    void Pose(uint32_t motion, float frame, float x, int32_t facing, float y = 0.0f) {
        current = motion;
        kinetic.SelectMotion(static_cast<int32_t>(motion));
        const m3d::Mat4 place = m3d::Scaling(facing == 1 ? -1.0f : 1.0f, 1, 1) * m3d::Translation(x, y, 0);
        kinetic.Animate(frame, place, true);
        kinetic.Animate(frame, place, true);
    }
    // Moves from one placement to another between two frames of a motion.
    void PoseMoving(uint32_t motion, float fromFrame, float fromX, float toFrame, float toX, int32_t facing) {
        Pose(motion, fromFrame, fromX, facing);
        const m3d::Mat4 place = m3d::Scaling(facing == 1 ? -1.0f : 1.0f, 1, 1) * m3d::Translation(toX, 0, 0);
        kinetic.Animate(toFrame, place, true);
    }

    const CCollision* Attack() const { return attack[current].get(); }
    const CCollision* Body() const { return body[current].get(); }

    CNextKinetic kinetic;
    std::vector<std::unique_ptr<CCollision>> attack, body;
    std::vector<std::unique_ptr<CMotionEvent>> events;
    uint32_t motionCount = 0;
    uint32_t current = 0;

private:
    kit::Bytes pack_;
};

// A plain actor carrying a posed fighter's sets (or none).
class SetActor : public CharaTask {
public:
    explicit SetActor(int32_t side_, PosedFighter* f = nullptr) : CharaTask(0, nullptr, nullptr, 0), fighter(f) {
        side = side_;
    }
    const CCollision* GetAttackCollision() override { return fighter ? fighter->Attack() : nullptr; }
    const CCollision* GetBodyCollision() override { return fighter ? fighter->Body() : nullptr; }
    bool IsPlayer() const override { return player; }
    bool IsProjectile() const override { return projectile; }
    int32_t OnReceiveHit(const AttackRecord* r, const HitContact* c, CharaTask* a) override {
        ++received;
        return CharaTask::OnReceiveHit(r, c, a);
    }

    PosedFighter* fighter;
    bool player = false;
    bool projectile = false;
    int received = 0;
};
