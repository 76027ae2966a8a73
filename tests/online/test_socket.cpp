// The socket layer: sockets on the store's peer channels (memory backend)
// and the one test of the socket transport, on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "online/NetSocket.h"
#include "online/WinsockSocket.h"
#include "platform/net.h"
#include "store/MemoryStore.h"

namespace ps = plat::store;
namespace kn = kdcs::net;

namespace {

struct Two {
    Two() {
        a = net.AddUser("a");
        b = net.AddUser("b");
        c = net.AddUser("c");
        ida = net.IdOf("a"), idb = net.IdOf("b"), idc = net.IdOf("c");
    }
    // Sockets register their store callbacks in the scope current when made.
    std::unique_ptr<kn::CNextSocketManager> Manager(ps::StoreBackend* user) {
        ps::SetCurrentScope(ps::MemoryNetwork::ScopeOf(user));
        auto m = kn::CreateSteamSocketManager(user);
        return m;
    }
    void Pump() {
        net.DeliverAll();
        for (ps::StoreBackend* u : {a, b, c}) u->RunCallbacks();
        ps::SetCurrentScope(0);
    }
    ps::MemoryNetwork net;
    ps::StoreBackend *a, *b, *c;
    ps::UserId ida, idb, idc;
};

}  // namespace

TEST(SteamSockets, DatagramsComeWholeStreamsAsBytesAndStrangersAreDropped) {
    Two t;
    auto ma = t.Manager(t.a), mb = t.Manager(t.b);
    ps::SetCurrentScope(ps::MemoryNetwork::ScopeOf(t.b));
    kn::INextSocket* in = mb->Open(true, 10000);
    ps::SetCurrentScope(ps::MemoryNetwork::ScopeOf(t.a));
    kn::INextSocket* out = ma->Open(false, 10000);
    kn::PeerAddress toB{10000, 0, t.idb};
    const uint8_t first[6] = {1, 2, 3, 4, 5, 6}, second[3] = {7, 8, 9};
    EXPECT_EQ(6u, out->SendTo(first, 6, toB));
    EXPECT_EQ(3u, out->SendTo(second, 3, toB));
    t.Pump();
    t.Pump();  // the session request accepted, the held packets released
    uint8_t buf[2048];
    kn::PeerAddress from;
    ASSERT_EQ(1, in->IsReadable());
    EXPECT_EQ(6u, in->RecvFrom(buf, sizeof buf, &from)) << "one packet per call";
    EXPECT_EQ(t.ida, from.user);
    EXPECT_EQ(3u, in->RecvFrom(buf, sizeof buf, &from));

    // A stream connected to a: 4 bytes, then the rest; c's packet dropped.
    ps::SetCurrentScope(ps::MemoryNetwork::ScopeOf(t.b));
    kn::INextSocket* stream = mb->Connect(kn::PeerAddress{1000, 0, t.ida});
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(1, stream->IsConnected()) << "the peer channels connect at once";
    ps::StoreBackend* strangers = t.c;
    const uint8_t junk[5] = {9, 9, 9, 9, 9};
    strangers->Networking()->SendP2PPacket(t.idb, junk, 5, ps::P2PSend::kReliable, 1000);
    t.a->Networking()->SendP2PPacket(t.idb, first, 6, ps::P2PSend::kReliable, 1000);
    t.Pump();
    t.Pump();
    // c's session now taken, its packets come between a's.
    strangers->Networking()->SendP2PPacket(t.idb, junk, 5, ps::P2PSend::kReliable, 1000);
    t.a->Networking()->SendP2PPacket(t.idb, second, 3, ps::P2PSend::kReliable, 1000);
    strangers->Networking()->SendP2PPacket(t.idb, junk, 5, ps::P2PSend::kReliable, 1000);
    strangers->Networking()->SendP2PPacket(t.idb, junk, 5, ps::P2PSend::kReliable, 1000);
    t.a->Networking()->SendP2PPacket(t.idb, first, 6, ps::P2PSend::kReliable, 1000);
    strangers->Networking()->SendP2PPacket(t.idb, junk, 5, ps::P2PSend::kReliable, 1000);
    t.Pump();
    // Every read gives a's bytes: a stranger's packet never ends the reads.
    const struct {
        uint32_t size;
        uint8_t last;
    } reads[] = {{4, 4}, {2, 6}, {3, 9}, {4, 4}, {2, 6}};
    for (const auto& r : reads) {
        kn::PeerAddress any;
        ASSERT_EQ(1, stream->IsReadable());
        ASSERT_EQ(r.size, stream->RecvFrom(buf, 4, &any));
        EXPECT_EQ(r.last, buf[r.size - 1]);
    }
    // Only the last stranger's packet is left: read, dropped, nothing given.
    kn::PeerAddress any;
    EXPECT_EQ(1, stream->IsReadable());
    EXPECT_EQ(0u, stream->RecvFrom(buf, 4, &any));
    EXPECT_EQ(0, stream->IsReadable());
    EXPECT_EQ(5u, static_cast<kn::SteamSocket*>(stream)->StrangersDropped());

    // A stranger's connect failure leaves the stream; its peer's resets it.
    t.net.Fail(t.idc, t.idb);
    t.Pump();
    EXPECT_EQ(1, stream->IsConnected());
    t.net.Fail(t.ida, t.idb);
    t.Pump();
    EXPECT_EQ(0, stream->IsConnected());
    EXPECT_EQ(1, stream->IsReset());
    ps::SetCurrentScope(0);
}

TEST(SteamSockets, ListenAcceptAndOrderlyClose) {
    Two t;
    auto m = t.Manager(t.a);
    m->Listen(1000);
    m->Listen(1000);
    m->StopListening(1000);
    EXPECT_EQ(nullptr, m->Accept(1000, kn::PeerAddress{1000, 0, t.idb})) << "one entry, gone";
    EXPECT_EQ(1, m->HasError());
    m->ClearError();
    m->Listen(1000);
    kn::INextSocket* s = m->Accept(1000, kn::PeerAddress{1000, 0, t.idb});
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(1, m->IsBusy());
    s->Close();
    s->Close();
    m->Update();
    EXPECT_EQ(0u, m->SocketCount()) << "closed: deleted";
    // A released stream waits a frame, drains, then goes.
    kn::INextSocket* r = m->Accept(1000, kn::PeerAddress{1000, 0, t.idb});
    r->Release();
    m->Update();
    EXPECT_EQ(1, m->IsBusy());
    m->Update();
    EXPECT_EQ(0, m->IsBusy());
    EXPECT_EQ(0u, m->SocketCount());
    ps::SetCurrentScope(0);
}

TEST(SocketTransport, DatagramsAndAStreamOnLoopback) {
    auto m = kn::CreateWinsockSocketManager();
    auto* a = static_cast<kn::CNextSocket*>(m->Open(true, 0));
    auto* b = static_cast<kn::CNextSocket*>(m->Open(true, 0));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    const uint16_t pa = plat::net::LocalPort(a->handle), pb = plat::net::LocalPort(b->handle);
    const uint8_t msg[5] = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(5u, a->SendTo(msg, 5, kn::PeerAddress{pb, plat::net::kLoopback, 0}));
    uint8_t buf[64] = {};
    kn::PeerAddress from;
    uint32_t got = 0;
    for (int i = 0; i < 200 && got == 0; ++i) {
        got = b->RecvFrom(buf, sizeof buf, &from);
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(5u, got);
    EXPECT_EQ('o', buf[4]);
    EXPECT_EQ(pa, from.port);
    EXPECT_EQ(plat::net::kLoopback, from.ipv4);

    // A stream to a listening socket: connected by the frame updates.
    const int32_t listener = plat::net::OpenTcp();
    ASSERT_EQ(0, plat::net::PrepareListen(listener, 0));
    const uint16_t lp = plat::net::LocalPort(listener);
    kn::INextSocket* s = m->Connect(kn::PeerAddress{lp, plat::net::kLoopback, 0});
    ASSERT_NE(nullptr, s);
    int32_t peer = -1;
    for (int i = 0; i < 200 && (peer < 0 || !s->IsConnected()); ++i) {
        m->Update();
        uint32_t addr = 0;
        uint16_t port = 0;
        if (peer < 0) peer = plat::net::AcceptTcp(listener, &addr, &port);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(peer, 0);
    ASSERT_EQ(1, s->IsConnected());
    EXPECT_EQ(5u, s->Send(msg, 5));
    bool reset = false;
    int32_t n = 0;
    for (int i = 0; i < 200 && n == 0; ++i) {
        n = plat::net::Recv(peer, buf, sizeof buf, &reset);
        if (!n) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(5, n);
    // Released: the orderly close shuts down sending and drains until the
    // peer closes too, then the manager deletes it.
    s->Release();
    a->Release();
    b->Release();
    plat::net::Close(peer);
    for (int i = 0; i < 200 && m->SocketCount() > 0; ++i) {
        m->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(0u, m->SocketCount());
    EXPECT_EQ(0, m->IsBusy());
    plat::net::Close(listener);
}
