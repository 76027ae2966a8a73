// Collision sets: key lookups, both file forms, sharing, and the sphere test.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "actor/CollisionSet.h"
#include "engine/NextBone.h"
#include "tools/kit/AcbWriter.h"
#include "tools/kit/MotionWriter.h"

namespace {

// The two-bone bar: "root" at the origin, "tip" one unit above it.
struct Bar {
    // The order matters: the skeleton is loaded and its hierarchy built before the first Place
    // poses it. Files are loaded through Set only afterwards, when their bone names can be matched
    // to this kinetic.
    Bar() {
        const kit::Bytes s = kit::BarSkeleton();
        EXPECT_EQ(0, kinetic.LoadSkeleton(s.data(), s.size()));
        kinetic.BuildHierarchy();
        Place(0, 0);
    }
    // Animates once, so the previous bone positions are those of the placement before. A swept
    // test would take the step between two calls as movement.
    void Place(float x, float y) { kinetic.Animate(0, m3d::Translation(x, y, 0), true); }
    // The caller owns the set, but the set points at this Bar's kinetic. Declare the Bar first, as
    // the tests do, so that the set is destroyed before it.
    std::unique_ptr<CCollision> Set(const kit::Bytes& file) {
        std::unique_ptr<CCollision> c(CCollision::Create(0, &kinetic, 0));
        EXPECT_EQ(0, c->Load(file.data(), file.size()));
        return c;
    }
    std::unique_ptr<CCollision> Set(const std::vector<kit::AcbKey>& keys) { return Set(kit::WriteAcb(keys)); }
    CNextKinetic kinetic;
};

// Bones are numbered in skeleton order, root 0 and tip 1, and the same number indexes data->keys.
constexpr uint32_t kTip = 1;

TEST(CollisionKeys, RadiusInterpolatesAndOffsetHolds) {
    Bar bar;
    // Between the keys the radius runs linearly while the offset stays at the last key reached.
    // The frame counts as a whole number: 9.5 reads as 9 and gives 2 + 2 x 9 / 10 = 3.8, not 3.9.
    // Past the last key both values hold, so frame 30 gives 4 and 2.
    auto set = bar.Set({{"tip", 0, 2.0f, 1, 0, 0}, {"tip", 10, 4.0f, 2, 0, 0}});
    struct Case {
        float frame;
        float radius;
        float offsetX;
    } cases[] = {
        {0, 2, 1},   {5, 3, 1},   {9.5f, 3.8f, 1}, {10, 4, 2}, {30, 4, 2},
        {-3, 2, 1},  // a negative frame reads as frame 0
        {std::numeric_limits<float>::quiet_NaN(), 2, 1},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.radius, set->GetRadius(kTip, c.frame)) << "frame " << c.frame;
        float x = -1, y = -1, z = -1;
        set->GetOffset(kTip, c.frame, &x, &y, &z);
        EXPECT_FLOAT_EQ(c.offsetX, x) << "frame " << c.frame;
    }
    EXPECT_FLOAT_EQ(0.0f, set->GetRadius(0, 5)) << "a bone without keys has no sphere";
    EXPECT_FLOAT_EQ(0.0f, set->GetRadius(99, 5)) << "a bone out of range has no sphere";
    EXPECT_FLOAT_EQ(4.0f, set->GetMaxRadius(12));
}

TEST(CollisionKeys, BeforeTheFirstKey) {
    Bar bar;
    // Before frame 10 the two lookups disagree: the radius is 0, but the offset comes from the key
    // at frame 20. Code that uses an offset has to look at the radius first.
    auto set = bar.Set({{"tip", 10, 3.0f, 5, 6, 7}, {"tip", 20, 1.0f, 8, 9, 10}});
    EXPECT_FLOAT_EQ(0.0f, set->GetRadius(kTip, 5)) << "no key is in force before the first one";
    m3d::Vec3 o;
    set->GetOffsetAt(&o, kTip, 5);
    EXPECT_FLOAT_EQ(8.0f, o.x) << "the offset before the first key is the last key's";
}

TEST(CollisionLoad, BinaryAppendsTextReplaces) {
    Bar bar;
    const std::vector<kit::AcbKey> keys = {{"root", 0, 1, 0, 0, 0}, {"nobone", 0, 9, 0, 0, 0}, {"tip", 3, 2, 0, 0, 0}};
    auto set = bar.Set(keys);
    // The outer list has one entry per bone of the skeleton, not per key, so it is 2 although
    // three keys were written. The key for nobone is dropped.
    ASSERT_EQ(2u, set->data->keys.size());
    EXPECT_EQ(1u, set->data->keys[0].size());
    ASSERT_EQ(1u, set->data->keys[kTip].size()) << "the name after an unknown bone still lines up";
    EXPECT_EQ(3u, set->data->keys[kTip][0].frame);

    const kit::Bytes bin = kit::WriteAcb(keys);
    // The same bytes are loaded again and tip ends up with two keys at frame 3: equal keys are not
    // merged.
    EXPECT_EQ(0, set->Load(bin.data(), bin.size()));
    EXPECT_EQ(2u, set->data->keys[kTip].size()) << "a second binary load appends";

    const std::string text = kit::WriteAcbText({{"tip", 7, 1.5f, 0.25f, -2, 0}});
    // The same Load takes both forms and tells them apart by the bytes, so the caller does not say
    // which one it passes.
    EXPECT_EQ(0, set->Load(text.data(), text.size()));
    EXPECT_EQ(0u, set->data->keys[0].size()) << "a text load replaces";
    ASSERT_EQ(1u, set->data->keys[kTip].size());
    const CollisionKey& k = set->data->keys[kTip][0];
    EXPECT_EQ(7u, k.frame);
    EXPECT_FLOAT_EQ(1.5f, k.radius);
    EXPECT_FLOAT_EQ(0.25f, k.x);
    EXPECT_FLOAT_EQ(-2.0f, k.y);
}

TEST(CollisionLoad, TextFields) {
    Bar bar;
    std::unique_ptr<CCollision> set(CCollision::Create(0, &bar.kinetic, 0));
    // 306 characters before the line end, past what the reader accepts for one line. The key at
    // frame 6 after it shows that reading goes on with the next line.
    const std::string longLine = "tip,1," + std::string(300, '1') + "\n";
    // The first field alone makes this a header: anything may follow BoneName, while a file
    // starting with Bone,Frame is refused in the test below.
    std::string text = "BoneName,anything\r\n"
                       "  \"tip\" , 4, 2.5\r\n"  // spaces, quotes, missing fields
                       "\"ti,p\",5,9\n"          // a comma inside quotes is part of the name
                       "root,,3,1,2,3\n";        // an empty frame field is 0
    text += longLine;
    text += "tip,6,1";  // the last line needs no line end
    ASSERT_EQ(0, set->Load(text.data(), text.size()));
    ASSERT_EQ(2u, set->data->keys[kTip].size()) << "the over-long line is skipped";
    EXPECT_EQ(4u, set->data->keys[kTip][0].frame);
    EXPECT_FLOAT_EQ(2.5f, set->data->keys[kTip][0].radius);
    EXPECT_FLOAT_EQ(0.0f, set->data->keys[kTip][0].x);
    EXPECT_EQ(6u, set->data->keys[kTip][1].frame);
    ASSERT_EQ(1u, set->data->keys[0].size());
    EXPECT_EQ(0u, set->data->keys[0][0].frame);
    EXPECT_FLOAT_EQ(3.0f, set->data->keys[0][0].z);
}

TEST(CollisionLoad, BadFilesFailAndChangeNothing) {
    Bar bar;
    auto set = bar.Set({{"tip", 0, 1, 0, 0, 0}});
    // Two keys, so that a loader storing each key as it reads it would leave the first behind when
    // the second one's name is cut off. The unchanged counts of 1 and 0 below would catch that.
    const kit::Bytes good = kit::WriteAcb({{"tip", 1, 2, 0, 0, 0}, {"root", 1, 2, 0, 0, 0}});
    struct Case {
        const char* what;
        kit::Bytes bytes;
    };
    std::vector<Case> cases;
    kit::Bytes v2 = good;
    v2[4] = 2;
    cases.push_back({"version 2", v2});
    kit::Bytes many = good;
    // The key count sits at byte 8. This value is simply too large for the file; the 0xFFFFFFFF
    // further down would wrap a 32-bit size calculation, so a length check made after such a
    // product could be fooled.
    kit::SetU32(many, 8, 0x10000000u);
    cases.push_back({"more keys than bytes", many});
    kit::Bytes huge = good;
    kit::SetU32(huge, 8, 0xFFFFFFFFu);
    cases.push_back({"a key count whose table size overflows 32 bits", huge});
    cases.push_back({"names cut off", kit::Bytes(good.begin(), good.end() - 3)});
    cases.push_back({"header cut off", kit::Bytes(good.begin(), good.begin() + 10)});
    for (const Case& c : cases) {
        EXPECT_EQ(-1, set->LoadBinary(c.bytes.data(), c.bytes.size())) << c.what;
        // Load is tried as well, because it must not take a refused binary file for text and
        // replace the keys.
        EXPECT_EQ(-1, set->Load(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_EQ(1u, set->data->keys[kTip].size()) << c.what;
        EXPECT_EQ(0u, set->data->keys[0].size()) << c.what;
    }
    const std::string noHeader = "Bone,Frame\ntip,1,2\n";
    EXPECT_EQ(-1, set->Load(noHeader.data(), noHeader.size()));
    EXPECT_EQ(-1, set->Load("", 0));
    // The size claims four bytes, so the null pointer has to be refused before anything is read.
    EXPECT_EQ(-1, set->Load(nullptr, 4));
}

TEST(CollisionShare, LastReleaseFreesTheData) {
    Bar bar;
    auto first = bar.Set({{"tip", 0, 1, 0, 0, 0}});
    first->id = 7;
    auto second = std::make_unique<CCollision>();
    first->ShareWith(second.get());
    EXPECT_EQ(first->data, second->data);
    EXPECT_EQ(7, second->id);
    EXPECT_EQ(nullptr, second->kinetic) << "the kinetic is not shared";
    // A bare pointer that holds nothing: it is good only while one of the sets still has the data,
    // so it is not used after second releases it.
    CColData* data = first->data;
    first.reset();
    ASSERT_EQ(1u, data->keys[kTip].size()) << "the data outlives the first holder";
    second->ReleaseData();
    EXPECT_EQ(nullptr, second->data);
}

TEST(CollisionTest, ZeroRadiiNeverHit) {
    Bar a, b;
    // Both roots lie at the origin and the body's radius is 5, so only the rule about zero radii
    // prevents a hit, plain or swept.
    auto zero = a.Set({{"root", 0, 0, 0, 0, 0}, {"tip", 0, 0, 0, 0, 0}});
    auto body = b.Set({{"root", 0, 5, 0, 0, 0}});
    EXPECT_FALSE(zero->IsActive());
    EXPECT_FALSE(zero->Intersect(body.get(), nullptr, false, false, false));
    EXPECT_FALSE(zero->Intersect(body.get(), nullptr, false, false, true));
    EXPECT_TRUE(body->IsActive());
}

TEST(CollisionTest, PlainSpheresWithMirrors) {
    Bar a, b;
    auto attack = a.Set({{"tip", 0, 1, -2, 0, 0}});  // one sphere 2 units towards -x of the tip
    auto body = b.Set({{"root", 0, 1, 0, 0, 0}});
    a.Place(0, 0);  // tip at (0, 1)
    // The radii add up to 2 and the attack sphere's centre is at x -2. A body at -3.9 is 1.9 away
    // and hit, one at -4.1 is 2.1 away and missed. Mirrored, the offset changes sign and the
    // centre moves to 2, which swaps the results for -2 and 2.
    struct Case {
        float bx;
        bool mirror;
        bool hit;
    } cases[] = {
        {-2.0f, false, true},  {-3.9f, false, true}, {-4.1f, false, false}, {2.0f, false, false},
        {2.0f, true, true},    {-2.0f, true, false},
    };
    for (const Case& c : cases) {
        // The root is raised to the height of the other bar's tip, so only the distance in x
        // counts.
        b.Place(c.bx, 1);
        CollisionContact contact;
        // A leftover value, to show that a miss writes 0 here and does not leave the contact as it
        // was.
        contact.hit = 9;
        const bool hit = attack->Intersect(body.get(), &contact, c.mirror, false, false);
        EXPECT_EQ(c.hit, hit) << "body at " << c.bx << (c.mirror ? " mirrored" : "");
        EXPECT_EQ(c.hit ? 1u : 0u, contact.hit);
        if (hit) {
            EXPECT_EQ(kTip, contact.ownBone);
            EXPECT_EQ(0u, contact.otherBone);
            EXPECT_FLOAT_EQ(c.mirror ? 2.0f : -2.0f, contact.contactA[0]);
            EXPECT_FLOAT_EQ(c.bx, contact.contactB[0]);
            EXPECT_FLOAT_EQ(0.0f, contact.contactA[2]);
        }
    }
}

TEST(CollisionTest, SweptCatchesASpherePassedThrough) {
    Bar a, b;
    auto attack = a.Set({{"tip", 0, 0.5f, 0, 0, 0}});
    auto body = b.Set({{"root", 0, 0.5f, 0, 0, 0}});
    b.Place(0, 1);
    a.kinetic.Animate(0, m3d::Translation(-5, 0, 0), true);
    a.kinetic.Animate(0, m3d::Translation(5, 0, 0), true);  // the tip went from (-5, 1) to (5, 1)
    CollisionContact contact;
    // Without the sweep only the end point (5, 1) counts, 5 units from the body where the radii
    // reach 1.
    EXPECT_FALSE(attack->Intersect(body.get(), &contact, false, false, false));
    ASSERT_TRUE(attack->Intersect(body.get(), &contact, false, false, true));
    EXPECT_NEAR(0.0f, contact.contactA[0], 1e-5f) << "the nearest point of the segment";
    EXPECT_FLOAT_EQ(0.0f, contact.contactB[0]);
    // The body is now 2 units above the segment. It came from (0, 1), which lies on it, so the
    // miss shows that the sweep covers the attacker's movement and takes the body where it stands
    // now.
    b.Place(0, 3);  // off the segment
    EXPECT_FALSE(attack->Intersect(body.get(), &contact, false, false, true));
}

TEST(CollisionTest, NoModelNoSpheres) {
    std::unique_ptr<CCollision> empty(CCollision::Create(0, nullptr, 0));
    const kit::Bytes file = kit::WriteAcb({{"tip", 0, 1, 0, 0, 0}});
    // Loading succeeds without a kinetic; with no bones to match the names against, no key is
    // kept.
    EXPECT_EQ(0, empty->Load(file.data(), file.size()));
    EXPECT_EQ(0u, empty->GetBoneCount());
    EXPECT_FALSE(empty->IsActive());
    EXPECT_FALSE(empty->Intersect(empty.get(), nullptr, false, false, false));
    EXPECT_FALSE(empty->Intersect(nullptr, nullptr, false, false, false));
}

}  // namespace
