// The information box: the two-line notices of the game (an unlock, a
// finished achievement, a connection message). The menus make the box and
// install it here; without one the notices are dropped.
#pragma once

class IInfoBox {
public:
    virtual ~IInfoBox() = default;
    virtual void Hide() {}
    // Queues a two-line message (message numbers), at the back or the front.
    virtual void Post(int firstLine, int secondLine, bool atFront) = 0;
};

// The process-wide link to the information box.
IInfoBox* GetInfoBox();
void SetInfoBox(IInfoBox* box);
