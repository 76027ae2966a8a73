#include "engine/NextScene.h"

namespace {

// The walk state of an UpdateAll or DrawAll in progress. Walks are chained,
// innermost first, so that a node which walks another list from its Draw is
// covered too.
struct SceneWalk {
    CNextScene* current = nullptr;  // the node being called; cleared when it leaves
    CNextScene* next = nullptr;     // where to go on once current has left
    SceneWalk* outer = nullptr;
};

constinit SceneWalk* g_walks = nullptr;

// The node left the chain: a walk that was calling it goes on with the
// successor it had; a walk about to step onto it steps past it.
void NoteLeaving(CNextScene* node) {
    for (SceneWalk* walk = g_walks; walk; walk = walk->outer) {
        if (walk->current == node) {
            walk->current = nullptr;
            walk->next = node->GetNext();
        } else if (walk->next == node) {
            walk->next = node->GetNext();
        }
    }
}

}  // namespace

CNextScene::~CNextScene() { Unlink(); }

void CNextScene::Detach() { Unlink(); }

void CNextScene::Update(CNextGraphic*) {}

void CNextScene::Unlink() {
    if (g_walks) NoteLeaving(this);
    if (prev_) prev_->next_ = next_;
    if (next_) next_->prev_ = prev_;
    prev_ = nullptr;
    next_ = nullptr;
}

void CNextScene::InsertByPriority(CNextScene* node, uint32_t priority) {
    if (!node || node == this || node->prev_) return;
    node->priority_ = priority;
    if (!next_) {
        node->prev_ = this;
        next_ = node;
        // A section head keeps the nodes already inserted into it.
        if (!node->isSection_) node->next_ = nullptr;
        return;
    }
    CNextScene* last = this;
    if (node->isSection_) {
        while (last->next_) last = last->next_;
        node->priority_ = 0;
    } else {
        for (CNextScene* at = next_; at; at = at->next_) {
            if (at->isSection_ || at->priority_ > priority) {
                node->prev_ = at->prev_;
                node->next_ = at;
                at->prev_->next_ = node;
                at->prev_ = node;
                return;
            }
            last = at;
        }
    }
    // Linked after the last node; a section head brings its own nodes along.
    node->prev_ = last;
    last->next_ = node;
}

void CNextScene::ResortPending() {
    CNextScene* section = this;
    CNextScene* node = next_;
    while (node) {
        CNextScene* next = node->next_;
        if (node->isSection_) {
            section = node;
        } else if (node->resort_) {
            node->Unlink();
            section->InsertByPriority(node, node->newPriority_);
            node->newPriority_ = 0;
            node->resort_ = 0;
        }
        node = next;
    }
}

void CNextScene::UpdateAll(CNextGraphic* graphic) { WalkAll<false>(graphic); }

void CNextScene::DrawAll(CNextGraphic* graphic) { WalkAll<true>(graphic); }

template <bool kDraw>
void CNextScene::WalkAll(CNextGraphic* graphic) {
    SceneWalk walk;
    walk.outer = g_walks;
    g_walks = &walk;

    CNextScene* head = this;
    while (head && head->next_) {
        CNextScene* node = head;
        if (head->isSection_ && !head->enabled_) {
            node = head->next_;
            while (node && !node->isSection_) node = node->next_;
        } else {
            do {
                if (node->enabled_) {
                    walk.current = node;
                    walk.next = nullptr;
                    if constexpr (kDraw) {
                        node->Draw(graphic);
                    } else {
                        node->Update(graphic);
                    }
                    // The successor is read after the call.
                    node = walk.current ? node->next_ : walk.next;
                    walk.current = nullptr;
                } else {
                    node = node->next_;
                }
            } while (node && !node->isSection_);
        }
        head = node;
    }

    g_walks = walk.outer;
}

void CNextSceneManager::Detach() {
    // Re-read from the head each time: a node's own Detach may take others
    // out (or free itself).
    while (CNextScene* node = next_) {
        if (node->IsSection()) break;
        node->Unlink();
        node->Detach();
    }
    Unlink();
}
