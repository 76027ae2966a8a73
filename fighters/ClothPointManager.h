// Turns a fighter's list of cloth chains into the cloth simulator's nodes.
// An entry is a point (a bone, or a bone number plus kTip: a virtual tip
// that follows that bone) with four neighbour slots; the slots give links of
// kind 2 (the parent), 4, 3 and 1, in slot order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CNextAffModelManager;
class CNextKinetic;
class INextClothSim;
struct NextClothCapsule;

class ClothPointManager {
public:
    static constexpr int32_t kTip = 0x4000;
    static constexpr int32_t kNone = -1;
    static constexpr int32_t kLinkKinds[4] = {2, 4, 3, 1};

    struct Entry {
        int32_t point;
        int32_t slots[4];
    };
    struct Link {
        int32_t kind;
        int32_t node;  // index into the node array
        float rest;
    };
    struct Node {
        int32_t point;
        int32_t linkCount;
        Link links[4];
    };

    void AddEntry(int32_t point, int32_t a, int32_t b, int32_t c, int32_t d);
    // A chain hanging from parent over the points first..last, each the
    // child of the one before; withTip ends it in the last point's tip.
    void AddChain(int32_t parent, int32_t first, int32_t last, bool withTip);

    // One node per entry whose bone the skeleton has (others, and an entry
    // of point -1, are skipped with a debug line: the simulator takes no
    // node without a bone), then the links to the neighbours that are nodes.
    // Nothing without entries.
    void Build(const CNextKinetic& skeleton);
    // Build, then the nodes handed to the simulator; the simulator's result.
    int Setup(INextClothSim& cloth, const CNextKinetic& skeleton);
    // A fighter's whole cloth set-up on its model: Setup, then the tuning
    // values (six, when given) and the collision pairs whose bones the
    // skeleton has (others skipped with a debug line naming who). Nothing
    // without a model or a simulator.
    void SetupModel(CNextAffModelManager* model, const float* tuning, const NextClothCapsule* pairs,
                    size_t pairCount, const char* who);

    const std::vector<Entry>& Entries() const { return entries_; }
    const std::vector<Node>& Nodes() const { return nodes_; }
    int32_t NodeCount() const { return static_cast<int32_t>(nodes_.size()); }
    // The simulator's description of the nodes: a 4-byte word, then one
    // 40-byte record per node.
    std::vector<uint8_t> Description() const;
    void Clear();

    static bool IsTip(int32_t point) { return point >= 0 && (point & kTip) != 0; }
    // 1.0 when either point is a tip, 0.0 when either is -1, else the
    // distance of the bones' rest positions (0.0 for a bone outside the
    // skeleton).
    static float RestLength(const CNextKinetic& skeleton, int32_t a, int32_t b);

private:
    int32_t FindNode(int32_t point) const;

    std::vector<Entry> entries_;
    std::vector<Node> nodes_;
};
