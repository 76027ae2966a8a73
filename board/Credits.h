// The credits of an arcade cabinet as the game asks for them: a credit
// manager answers whether a side may start or continue and hears of the
// coins the game spends.
#pragma once

// Credits of an arcade cabinet. The slots follow the board layer's order;
// the queries and kContinueUsed take a side, notices 12 and 13 a value.
class ICreditManager {
public:
    enum Slot : int {
        kCredits = 1,           // credits bought
        kHasCoins = 2,          // coins inserted towards the next credit
        kCoinActivity = 3,      // coins moving: the credit line shows again
        kCoinPending = 4,       // a coin arrived this frame: count-downs restart
        kCanPlay = 6,           // may start a game
        kCanContinue = 7,       // may continue
        kContinueUsed = 8,      // a continue was paid
        kCoinsToStart = 10,     // coins still missing to start
        kCoinsToContinue = 11,  // coins still missing to continue
        kNotice12 = 12,         // never sent by the game
        kNotice13 = 13,         // never sent by the game
    };

    virtual ~ICreditManager() = default;
    virtual int Query(int slot, int side) = 0;
    virtual int HasCoinError() = 0;
    virtual void Notice(int slot, int value) = 0;
    // A side started its arcade run afresh (slot 9).
    virtual void OnSideReset(int side) = 0;
};
