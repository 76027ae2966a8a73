// The two session kinds of an online match: the character select's, which
// agrees on a seed, D, B and the colour-unlock flags, and the battle's, which
// also exchanges the players' selections and key maps.
#pragma once

#include <cstdint>

#include "online/GameNetwork.h"

namespace kdcs {

class CharaSelectNetwork : public net::GameNetwork {
public:
    explicit CharaSelectNetwork(const net::NetGameEnv& env = {});
    static CharaSelectNetwork* Create(const net::NetGameEnv& env = {}) { return new CharaSelectNetwork(env); }

    void Reseed(int32_t n) override;
    int OnPacket(net::ReceivedPacket& record) override;
    void UpdateSession() override;
    // A set-up that failed after holding the kind's input group back gives
    // it back: the message telling the lost connection reads it.
    void OnFailed() override;
    void Start(int32_t side) override;

    uint32_t AgreedSeed() const { return seed_; }

protected:
    CharaSelectNetwork(const net::NetGameEnv& env, int group);
    void NewSeed();
    void SetupExchange(bool versus);
    void FinishReady(int group);
    // Once the exchange is on, sends the ready packet every tenth frame;
    // true when the peer's has come.
    bool ExchangeReady(bool withUnlocks);
    void RelayVoice();
    int OnVoice(const net::ReceivedPacket& record);
    bool StartDevices(int32_t side);
    int32_t LocalSide() const { return host_ ? 0 : 1; }
    void Enter(int32_t sub) {
        subState_ = sub;
        counter_ = 0;
    }

    uint32_t seed_ = 0;
    int32_t counter_ = 0;
    int32_t group_ = 0;  // the input-record group the kind drives
};

class VSNetwork final : public CharaSelectNetwork {
public:
    explicit VSNetwork(const net::NetGameEnv& env = {});
    static VSNetwork* Create(const net::NetGameEnv& env = {}) { return new VSNetwork(env); }

    void Reseed(int32_t n) override;
    int OnPacket(net::ReceivedPacket& record) override;
    void UpdateSession() override;
    void Start(int32_t side) override;

    // side, character, colour, extra, then the 8 key-map entries.
    const int32_t* LocalInfo() const { return local_; }
    const int32_t* PeerInfo() const { return peerInfo_; }

private:
    void CaptureLocalInfo();
    bool TakePeerInfo(const net::ReceivedPacket& record);
    void GiveKeyMaps();

    int32_t local_[12] = {};
    int32_t peerInfo_[12] = {};
    int32_t infoAcknowledged_ = 0, peerInfoReceived_ = 0;
};

}  // namespace kdcs
