// The lock-step exchange between two sessions on the memory backend.
#include <gtest/gtest.h>

#include "tests/online/OnlinePair.h"

using namespace onlinetest;

namespace {

// Plays two sessions against each other in one process and checks that both games see the same
// frames, whatever happens to the packets between them. Most tests start a pair, let it
// synchronise, set a policy that loses, doubles, delays or swaps packets, run a number of
// exchanged frames and compare the trails the sides recorded. Others build packets by hand and
// give them straight to HandlePacket to reach the limits of the exchange. Trails may differ in
// length, since one side can be ahead, so they are compared over the shorter one.
void ExpectEqualTrails(const netplay::Side& a, const netplay::Side& b, const char* what) {
    const size_t n = std::min(a.trail.size(), b.trail.size());
    ASSERT_GT(n, 0u) << what;
    for (size_t k = 0; k < n; ++k)
        ASSERT_TRUE(a.trail[k].SameGame(b.trail[k])) << what << ": trails part at frame " << k;
}

// The word a side read at exchanged frame k reaches both games at k + B.
void ExpectWordsUsedAfterDelay(Pair& p, const char* what) {
    // The host's values serve for both sides, as the client takes its own from the SETUP. A failed
    // ASSERT in this helper ends the helper alone; the test that called it runs on.
    const uint32_t B = p.H().InputDelay(), D = p.H().BatchSize();
    for (const netplay::Side* side : {p.host.get(), p.client.get()}) {
        const netplay::Side* other = side == p.host.get() ? p.client.get() : p.host.get();
        // The same player numbers as in Pair::Frame, which asks for the script's word by the count
        // of exchanged frames. That makes the word of any frame k computable again here.
        const int32_t player = side == p.host.get() ? 0 : 1;
        for (uint32_t k = 0; k + B < other->trail.size() && k + B < side->trail.size(); ++k) {
            // The first D frames carry zeros instead of script words. With D 2 and B 3 the words
            // of frames 0 and 1 are zero and reach the games at 3 and 4; the script's word of
            // frame 2 is the first real one, used at frame 5.
            const uint32_t sent = k < D ? 0u : netplay::ScriptWord(11, player, k);
            ASSERT_EQ(sent, other->trail[k + B].remoteWord) << what << ": word of frame " << k;
            ASSERT_EQ(sent, side->trail[k + B].localWord) << what << ": own word of frame " << k;
        }
    }
}

}  // namespace

TEST(LockStep, FirstFramesAreZeroAndWordsArriveAfterTheDelay) {
    Pair p;
    p.Start(NetSessionKind::kCharaSelect, 0);
    ASSERT_TRUE(p.Synchronise());
    ASSERT_EQ(2u, p.H().BatchSize());
    ASSERT_EQ(3u, p.H().InputDelay());
    ASSERT_EQ(2u, p.C().BatchSize()) << "the client takes D from the SETUP";
    ASSERT_TRUE(p.RunExchanged(300));
    // D + B = 5 frames with nothing from either player.
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(0u, p.host->trail[k].masks[0]) << k;
        EXPECT_EQ(0u, p.host->trail[k].masks[1]) << k;
    }
    // Three frames are taken together so that the check does not hang on a single script word
    // being other than zero.
    EXPECT_NE(0u, p.host->trail[5].masks[0] | p.host->trail[6].masks[0] | p.host->trail[7].masks[0]);
    ExpectEqualTrails(*p.host, *p.client, "clean");
    ExpectWordsUsedAfterDelay(p, "clean");
    // Without this, the two zero counts below would also hold if no draw counters had ever been
    // compared.
    EXPECT_GT(p.H().Counters().drawChecks, 0u);
    EXPECT_EQ(0u, p.H().Counters().drawMismatches);
    EXPECT_EQ(0u, p.C().Counters().drawMismatches);
}

// Loss, doubling and reordering of what flies between the two; the game
// runs the same frames and only waits.
TEST(LockStep, TrailsStayEqualUnderLossDuplicationAndReordering) {
    // The round trip only chooses D and B; the policy alone decides how long packets really take.
    // A false expectation flag means the counter is not looked at, not that it must be zero.
    struct Case {
        const char* name;
        uint32_t roundTrip;
        std::function<void(ps::MemoryNetwork&, uint32_t)> policy;
        bool expectResends, expectDuplicates;
    };
    const auto everyNth = [](uint32_t n, bool dup) {
        return [n, dup](ps::MemoryNetwork& net, uint32_t k) {
            // Adding the frame number moves the chosen index from frame to frame: with n 3, frame
            // 1 starts at index 2 and frame 2 at index 1.
            for (size_t i = 0; i < net.InFlight(); ++i)
                if ((k + i) % n == 0) {
                    if (dup) {
                        net.Duplicate(i++);
                    } else if (!net.At(i).reliable) {
                        // Packets sent as reliable are spared; only the others can be lost.
                        net.Drop(i--);
                    }
                }
            net.DeliverAll();
        };
    };
    const auto delayed = [](uint32_t frames) {
        // Packets wait a few frames: only every frames-th frame delivers.
        return [frames](ps::MemoryNetwork& net, uint32_t k) {
            // With 6, a packet sent in frame 1 stays in flight until frame 6, while one sent in
            // frame 6 goes out at once.
            if (k % frames == 0) net.DeliverAll();
        };
    };
    const auto reversed = [](ps::MemoryNetwork& net, uint32_t) {
        // Neighbours 0 and 1, 2 and 3 and so on change places; the last packet of an odd number
        // keeps its place.
        for (size_t i = 0; i + 1 < net.InFlight(); i += 2) net.Swap(i, i + 1);
        net.DeliverAll();
    };
    const Case cases[] = {
        {"loss 1 in 4", 0, everyNth(4, false), true, false},
        {"duplicates", 80, everyNth(3, true), false, true},
        {"delay 6 frames, D 12", 200, delayed(6), false, false},
        {"reordered pairs", 64, reversed, false, false},
        {"loss, D 20 capped", 400, everyNth(5, false), true, false},
    };
    for (const Case& c : cases) {
        Pair p;
        p.Start(NetSessionKind::kCharaSelect, c.roundTrip);
        ASSERT_TRUE(p.Synchronise()) << c.name;
        // Set after the handshake, which therefore ran with everything delivered.
        p.policy = c.policy;
        ASSERT_TRUE(p.RunExchanged(600)) << c.name;
        ExpectEqualTrails(*p.host, *p.client, c.name);
        ExpectWordsUsedAfterDelay(p, c.name);
        const kn::NetCounters& h = p.H().Counters();
        const kn::NetCounters& cl = p.C().Counters();
        if (c.expectResends) {
            EXPECT_GT(h.resendRequests + cl.resendRequests, 0u) << c.name;
        }
        if (c.expectDuplicates) {
            // A doubled batch can be caught at more than one place, so the counters of both sides
            // and both places are added up.
            EXPECT_GT(h.duplicatesDropped + cl.duplicatesDropped + h.batchesSkipped + cl.batchesSkipped, 0u) << c.name;
        }
        // The bound counts batches, so it shrinks as D grows: 102 for D 2, 18 for D 12 and 12 for
        // D 20.
        EXPECT_LE(h.maxInputsQueue, 200 / p.H().BatchSize() + 2) << c.name;
        EXPECT_LE(h.maxQueue, kn::GameNetwork::kMaxQueued) << c.name;
        EXPECT_EQ(0u, h.drawMismatches + cl.drawMismatches) << c.name;
        EXPECT_EQ(0, p.H().IsDisconnected()) << c.name;
        EXPECT_EQ(0, p.C().IsDisconnected()) << c.name;
    }
}

// Batches that arrive early wait; a lost first batch is asked for again.
TEST(LockStep, EarlyBatchesWaitAndALostFirstBatchIsAskedFor) {
    struct Case {
        const char* name;
        bool swapFirstTwo;  // 2D arrives before D
        bool dropFirst;     // the first batch (first frame 0) is lost
    };
    for (const Case& c : {Case{"2D before D", true, false}, Case{"lost first batch", false, true}}) {
        Pair p;
        p.Start(NetSessionKind::kCharaSelect, 0);
        ASSERT_TRUE(p.Synchronise());
        // Counts the host's input batches from the moment the policy is set: 0 starts at frame 0,
        // 1 at frame D, 2 at frame 2D. The client's batches are left alone, so the client is the
        // side that has to wait.
        int inputsSeen = 0;
        std::vector<ps::MemoryNetwork::Flight> held;
        p.policy = [&](ps::MemoryNetwork& net, uint32_t) {
            for (size_t i = 0; i < net.InFlight(); ++i) {
                const auto& f = net.At(i);
                if (f.from != p.hostId || FlightId(f) != kn::kPacketInputs) continue;
                const int n = inputsSeen++;
                if (c.dropFirst && n == 0) {
                    // Stepping back keeps the packet that moves into the gap from being passed
                    // over. At index 0 the unsigned i wraps round and the loop's ++i brings it to
                    // 0 again.
                    net.Drop(i--);
                } else if (c.swapFirstTwo && n == 1) {
                    held.push_back(f);  // batch D waits for batch 2D
                    net.Drop(i--);
                } else if (c.swapFirstTwo && n == 2) {
                    // Batch 2D is delivered first, then the held batch D is put back in flight and
                    // goes out with the DeliverAll below. The loop must end here because the
                    // packets it was walking are gone.
                    net.DeliverAll();
                    for (auto& h : held) net.Send(h);
                    held.clear();
                    break;
                }
            }
            net.DeliverAll();
        };
        ASSERT_TRUE(p.RunExchanged(100)) << c.name;
        ExpectEqualTrails(*p.host, *p.client, c.name);
        ExpectWordsUsedAfterDelay(p, c.name);
        if (c.dropFirst) {
            EXPECT_GT(p.C().Counters().resendRequests, 0u) << c.name;
        }
        // Proof that the disturbance was felt: the client really stood still for want of a batch.
        EXPECT_GT(p.client->stallFrames, 0u) << c.name;
    }
}

TEST(LockStep, ResendFromIsAnsweredOnlyWhenTheBatchLeftAndFailsBeyondTheRing) {
    Pair p;
    p.Start(NetSessionKind::kCharaSelect, 0);
    ASSERT_TRUE(p.Synchronise());
    ASSERT_TRUE(p.RunExchanged(60));
    const uint32_t D = p.H().BatchSize();
    const uint32_t s = p.H().LocalWordsSent();
    const auto resend = [&](uint32_t f) {
        // Eight bytes in all: length 8, identifier 10 and, from byte 4, the frame number the
        // request names.
        kn::ReceivedPacket r = Packet(p.clientId, {8, 0, 10, 0, 0, 0, 0, 0});
        kn::PutU32(&r.data[4], f);
        p.H().HandlePacket(r);
    };
    const uint64_t before = p.H().Counters().resendAnswers;
    // A request for f is met once f + 2D words have been sent. With D 2 and, say, 60 words sent,
    // 57 would need 61 and gets nothing, while 56 needs exactly 60 and is answered.
    resend(s - 2 * D + 1);  // the wanted batch has not left yet
    EXPECT_EQ(before, p.H().Counters().resendAnswers);
    resend(s - 2 * D);
    EXPECT_EQ(before + 1, p.H().Counters().resendAnswers);
    // The answer repeats a batch the client already has; the longer run below shows that it does
    // no harm.
    p.net.DeliverAll();

    ASSERT_TRUE(p.RunExchanged(260));
    const uint32_t s2 = p.H().LocalWordsSent();
    // The run to 260 frames comes first so that taking 2D + 200 = 204 from the unsigned count does
    // not wrap below zero.
    resend(s2 - 2 * D - 200);  // long gone from the ring
    p.host->Frame(0);
    EXPECT_EQ(kn::kFailResendBeyondRing, p.H().Counters().failCause);
    // The cause can be read one frame before the session reports itself disconnected, hence the
    // second frame.
    p.host->Frame(0);
    EXPECT_EQ(1, p.H().IsDisconnected());
}

TEST(LockStep, MalformedInputsAreDroppedAndTheGameGoesOn) {
    Pair p;
    p.Start(NetSessionKind::kCharaSelect, 80);  // D 5
    ASSERT_TRUE(p.Synchronise());
    ASSERT_TRUE(p.RunExchanged(50));
    const uint32_t D = p.H().BatchSize(), R = p.C().LastAppliedRemoteFrame();
    struct Bad {
        const char* name;
        uint32_t first, n, length;
    };
    // Each row spoils one thing and keeps the rest in order. With D 5 a proper batch is 16 + 4 * 5
    // = 36 bytes long and starts at R + D. The rows with n 0 and n above D carry the length that
    // fits their n, and 10^9 is brought down to a multiple of D, so that only its distance is
    // wrong.
    const Bad bad[] = {
        {"n 0", R + D, 0, 16},
        {"n 255", R + D, 255, 16 + 4 * D},
        {"length not 16 + 4n", R + D, D, 16 + 4 * D - 4},
        {"first frame 10^9", 1000000000u - 1000000000u % D, D, 16 + 4 * D},
        {"first frame not a multiple of D", R + D + 1, D, 16 + 4 * D},
        {"n above D", R + D, D + 1, 16 + 4 * (D + 1)},
    };
    for (const Bad& b : bad) {
        kn::ReceivedPacket r = Packet(p.hostId, {});
        // The layout of a batch: length at byte 0, identifier at 2, first frame at 4, n at 8 and
        // the words from 16 on.
        kn::PutU16(&r.data[0], static_cast<uint16_t>(b.length));
        kn::PutU16(&r.data[2], kn::kPacketInputs);
        kn::PutU32(&r.data[4], b.first);
        r.data[8] = static_cast<uint8_t>(b.n);
        // Words the script is not expected to send: had one been applied, the trails would part
        // below.
        for (uint32_t i = 16; i < b.length; ++i) r.data[i] = 0xFF;
        r.size = b.length;
        const uint64_t rejected = p.C().Counters().inputsRejected;
        p.C().HandlePacket(r);
        EXPECT_EQ(rejected + 1, p.C().Counters().inputsRejected) << b.name;
    }
    ASSERT_TRUE(p.RunExchanged(200));
    ExpectEqualTrails(*p.host, *p.client, "after malformed batches");
}

TEST(LockStep, ReseedSeedsTheSharedGeneratorByKind) {
    for (NetSessionKind kind : {NetSessionKind::kCharaSelect, NetSessionKind::kVersus}) {
        Pair p;
        p.Start(kind, 0);
        ASSERT_TRUE(p.Synchronise());
        const uint32_t seed = p.host->Session()->AgreedSeed();
        EXPECT_EQ(seed, p.client->Session()->AgreedSeed());
        ASSERT_TRUE(p.RunExchanged(10));
        p.host->Session()->Reseed(2);
        NextRandom expected;
        // The kind chooses the base that the agreed seed is added to. For a seed of 1234 and the
        // argument 2, versus seeds with 21234 and character select with 2001234.
        expected.Seed(kind == NetSessionKind::kVersus ? 20000u + seed : 2000000u + seed);
        // A copy, so drawing from it does not move the side's own generator.
        NextRandom got = p.host->Random();
        EXPECT_EQ(expected.UInt32(), got.UInt32()) << static_cast<int>(kind);
        EXPECT_EQ(0u, p.host->DrawCounter());
    }
}

// A peer that runs ahead of what this side can hold: the remote ring would
// have to drop words, which would part the two games, so the link fails.
TEST(LockStep, AFullRemoteRingFailsTheLink) {
    Pair p;
    p.Start(NetSessionKind::kCharaSelect, 0);
    ASSERT_TRUE(p.Synchronise());
    ASSERT_TRUE(p.RunExchanged(10));
    const uint32_t D = p.C().BatchSize();
    uint32_t f = p.C().LastAppliedRemoteFrame();
    // Each round is a well-formed next batch, so nothing but the lack of room can refuse it. The
    // 150 rounds, 300 words at D 2, only keep the loop from running on if the link never fails.
    for (int i = 0; i < 150 && p.C().Counters().failCause == kn::kFailNone; ++i) {
        f += D;
        kn::ReceivedPacket r = Packet(p.hostId, {});
        kn::PutU16(&r.data[0], static_cast<uint16_t>(16 + 4 * D));
        kn::PutU16(&r.data[2], kn::kPacketInputs);
        kn::PutU32(&r.data[4], f);
        r.data[8] = static_cast<uint8_t>(D);
        r.size = 16 + 4 * D;
        p.C().HandlePacket(r);
        p.C().Update();  // applies, never uses: this side stands still
    }
    EXPECT_EQ(kn::kFailRemoteRingFull, p.C().Counters().failCause);
}
