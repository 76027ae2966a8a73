// The draw list: one intrusive chain of drawable nodes cut into sections by
// section heads. Inside a section nodes keep ascending priority order; the
// application re-sorts, updates and draws the whole chain once per frame.
// Main thread only; nothing here allocates.
#pragma once

#include <cstdint>

class CNextGraphic;

class CNextScene {
public:
    // A section head is enabled at construction; a plain node stays hidden
    // until its owner enables it.
    explicit constexpr CNextScene(int32_t isSection)
        : enabled_(isSection ? 1 : 0), isSection_(isSection) {}
    CNextScene(const CNextScene&) = delete;
    CNextScene& operator=(const CNextScene&) = delete;

    virtual ~CNextScene();
    // Unlinks without freeing. Walks in progress step past the node, so a
    // node may detach or delete itself or any other inside Update or Draw.
    virtual void Detach();
    virtual void Update(CNextGraphic* graphic);
    virtual void Draw(CNextGraphic* graphic) = 0;

    // Called on a head: links node into the head's section at priority
    // (behind its equals). A node that is already linked is left alone; a
    // section head goes to the end of the chain.
    void InsertByPriority(CNextScene* node, uint32_t priority);
    // Called on the first head of a chain: re-inserts every node whose
    // re-sort request is set at its new priority, inside its own section.
    void ResortPending();
    // Called on a head: Update or Draw of every enabled node from the head to
    // the end of the chain; a disabled section head hides its own section.
    void UpdateAll(CNextGraphic* graphic);
    void DrawAll(CNextGraphic* graphic);

    bool IsEnabled() const { return enabled_ != 0; }
    void SetEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }
    bool IsSection() const { return isSection_ != 0; }
    uint32_t GetPriority() const { return priority_; }
    // Moves the node at the next ResortPending.
    void RequestResort(uint32_t newPriority) {
        newPriority_ = newPriority;
        resort_ = 1;
    }
    int32_t GetResort() const { return resort_; }
    uint32_t GetNewPriority() const { return newPriority_; }
    CNextScene* GetPrev() const { return prev_; }
    CNextScene* GetNext() const { return next_; }

protected:
    // Joins the neighbours, clears the links and moves walks in progress past
    // the node.
    void Unlink();

    CNextScene* prev_ = nullptr;
    CNextScene* next_ = nullptr;
    int32_t enabled_;
    uint32_t priority_ = 0;
    int32_t isSection_;
    int32_t resort_ = 0;
    uint32_t newPriority_ = 0;

private:
    friend class CNextSceneManager;
    template <bool kDraw>
    void WalkAll(CNextGraphic* graphic);
};

// A section head. It owns none of its nodes; Detach takes its whole section
// out of the chain, calling each node's own Detach (render passes free
// themselves there, so the draw list owns them).
class CNextSceneManager : public CNextScene {
public:
    constexpr CNextSceneManager() : CNextScene(1) {}

    void Detach() override;
    void Update(CNextGraphic*) override {}
    void Draw(CNextGraphic*) override {}
};
