// The draw list: priority insertion inside sections, re-sorting, section
// detaching, and update/draw walks that survive nodes leaving mid-walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/NextScene.h"

namespace {

// A scene node that writes each Update, Draw and Detach to a shared log, so a test can compare the
// order of a whole walk as one string. The optional hooks let a test change the list from inside a
// call.
class Node final : public CNextScene {
public:
    using Action = std::function<void(Node&)>;

    Node(const std::string& name, std::string* log) : CNextScene(0), name_(name), log_(log) {}

    void Update(CNextGraphic* graphic) override { Call("U", graphic, onUpdate); }
    void Draw(CNextGraphic* graphic) override { Call("D", graphic, onDraw); }
    void Detach() override {
        *log_ += name_ + ".detach ";
        if (onDetach) {
            // The hook replaces the normal Detach, so the hook itself has to get the node out of
            // the chain.
            onDetach(*this);
        } else {
            CNextScene::Detach();
        }
    }

    Action onUpdate, onDraw, onDetach;
    CNextGraphic* lastGraphic = nullptr;

private:
    void Call(const char* op, CNextGraphic* graphic, const Action& action) {
        // Graphic and log are written before the action runs, because the action may delete this
        // node and no member can be touched after it.
        lastGraphic = graphic;
        *log_ += name_ + "." + op + " ";
        if (action) action(*this);  // may delete this
    }

    std::string name_;
    std::string* log_;
};

// Gives each test an empty root section, owns the nodes made for it, and turns chain and log into
// text. Nodes are known by address, so every node that reaches the chain needs a name first.
class DrawList : public ::testing::Test {
protected:
    DrawList() { Name(&root, "root"); }

    // Enables the node by default, since a plain node starts hidden and would be missing from the
    // walks. The pointer returned stays good when the vector grows, because only the unique_ptr
    // moves.
    Node* Plain(const std::string& name, bool enabled = true) {
        auto node = std::make_unique<Node>(name, &log);
        node->SetEnabled(enabled);
        Name(node.get(), name);
        owned.push_back(std::move(node));
        return static_cast<Node*>(owned.back().get());
    }
    CNextSceneManager* Section(const std::string& name) {
        auto section = std::make_unique<CNextSceneManager>();
        Name(section.get(), name);
        owned.push_back(std::move(section));
        return static_cast<CNextSceneManager*>(owned.back().get());
    }
    // Destroys the node while it may still be linked. Its destruction has to take it out of the
    // chain, and this leaves no "detach" entry in the log.
    void Delete(CNextScene* node) {
        auto it = std::find_if(owned.begin(), owned.end(),
                               [node](const auto& p) { return p.get() == node; });
        ASSERT_NE(owned.end(), it);
        owned.erase(it);
    }
    // Assignment overwrites, so a new node placed at the address of a deleted one gets the new
    // name.
    void Name(const CNextScene* node, const std::string& name) { names[node] = name; }

    // The chain from the root: names, with the priority after a colon.
    std::string Chain() const {
        std::string text;
        // Starts behind the root, which is therefore not listed, and checks on the way that each
        // node's predecessor points back to it.
        for (const CNextScene* n = root.GetNext(); n; n = n->GetNext()) {
            EXPECT_EQ(n, n->GetPrev()->GetNext()) << "broken back link at " << names.at(n);
            text += names.at(n) + ":" + std::to_string(n->GetPriority()) + " ";
        }
        return text;
    }
    std::string Draw() {
        log.clear();
        root.DrawAll(nullptr);
        return log;
    }

    CNextSceneManager root;
    std::string log;
    std::map<const CNextScene*, std::string> names;
    // Members are destroyed in reverse order, so the nodes go first, while the root they are
    // linked to and the log they point to still exist.
    std::vector<std::unique_ptr<CNextScene>> owned;  // destroyed before root
};

TEST_F(DrawList, InsertKeepsPriorityOrderInsideTheSection) {
    EXPECT_TRUE(root.IsEnabled()) << "a section head is shown at construction";
    EXPECT_FALSE(Node("n", &log).IsEnabled()) << "a plain node is hidden until enabled";

    root.InsertByPriority(Plain("b1"), 20);
    root.InsertByPriority(Plain("a"), 10);
    root.InsertByPriority(Plain("b2"), 20);
    CNextSceneManager* second = Section("S");
    root.InsertByPriority(second, 5);
    // Even the highest priority stays in front of S, because the root's section ends where the
    // next section head begins.
    root.InsertByPriority(Plain("c"), 0xFFFFFFFFu);  // never crosses into S
    second->InsertByPriority(Plain("s1"), 1);
    root.InsertByPriority(Plain("b3"), 20);
    // Equal priorities keep the order of insertion, so b3 lands behind b2 although it came last of
    // all. S shows priority 0, not the 5 it was inserted with.
    EXPECT_EQ("a:10 b1:20 b2:20 b3:20 c:4294967295 S:0 s1:1 ", Chain());
}

TEST_F(DrawList, SectionHeadGoesToTheEndWhateverThePriority) {
    root.InsertByPriority(Plain("a"), 10);
    CNextSceneManager* first = Section("S1");
    CNextSceneManager* second = Section("S2");
    root.InsertByPriority(first, 1);
    first->InsertByPriority(Plain("x"), 50);
    // Goes behind x as well, since the end of the chain is meant and not the place after the S1
    // head. Otherwise x would fall into S2.
    root.InsertByPriority(second, 0);
    EXPECT_EQ("a:10 S1:0 x:50 S2:0 ", Chain());
}

TEST_F(DrawList, SectionFilledBeforeInsertionBringsItsNodes) {
    CNextSceneManager* early = Section("E");
    // The section is not yet in the root's chain; its nodes hang behind its head and come along
    // when the head is inserted.
    early->InsertByPriority(Plain("e1"), 1);
    early->InsertByPriority(Plain("e2"), 2);
    root.InsertByPriority(early, 0);  // into an empty chain
    CNextSceneManager* late = Section("L");
    late->InsertByPriority(Plain("l1"), 1);
    root.InsertByPriority(late, 0);
    EXPECT_EQ("E:0 e1:1 e2:2 L:0 l1:1 ", Chain());
}

TEST_F(DrawList, InsertingALinkedNodeChangesNothing) {
    Node* a = Plain("a");
    root.InsertByPriority(a, 10);
    root.InsertByPriority(Plain("b"), 20);
    // The node is still linked, so the call is ignored completely: neither its place nor its
    // priority of 10 changes. The null pointer and the root itself are ignored in the same way.
    root.InsertByPriority(a, 30);
    EXPECT_EQ("a:10 b:20 ", Chain());
    root.InsertByPriority(nullptr, 5);
    root.InsertByPriority(&root, 5);
    EXPECT_EQ("a:10 b:20 ", Chain());

    a->Detach();
    EXPECT_EQ(nullptr, a->GetPrev());
    EXPECT_EQ(nullptr, a->GetNext());
    root.InsertByPriority(a, 30);
    EXPECT_EQ("b:20 a:30 ", Chain()) << "a detached node can be inserted again";
}

TEST_F(DrawList, ResortMovesBehindItsNewEqualsInsideItsSection) {
    Node* a = Plain("a");
    root.InsertByPriority(a, 10);
    root.InsertByPriority(Plain("b"), 20);
    root.InsertByPriority(Plain("c"), 30);
    CNextSceneManager* section = Section("S");
    root.InsertByPriority(section, 0);
    Node* s1 = Plain("s1");
    section->InsertByPriority(s1, 1);
    section->InsertByPriority(Plain("s2"), 2);

    // A request only notes the new priority; the chain changes when ResortPending runs. Here a
    // goes from 10 to 20 and lands behind b, which already has 20, and before c at 30.
    a->RequestResort(20);
    // 99 is higher than anything in the section, yet s1 only moves to the end of S.
    s1->RequestResort(99);
    root.ResortPending();
    EXPECT_EQ("b:20 a:20 c:30 S:0 s2:2 s1:99 ", Chain());
    // The request is cleared once carried out, so another ResortPending would not move the node
    // again.
    EXPECT_EQ(0, a->GetResort());
    EXPECT_EQ(0u, a->GetNewPriority());
    EXPECT_EQ(0, s1->GetResort());
}

TEST_F(DrawList, DisabledSectionHidesOnlyItsOwnNodes) {
    root.InsertByPriority(Plain("a"), 1);
    root.InsertByPriority(Plain("hidden", false), 2);
    CNextSceneManager* off = Section("OFF");
    root.InsertByPriority(off, 0);
    off->InsertByPriority(Plain("x"), 1);
    CNextSceneManager* on = Section("ON");
    root.InsertByPriority(on, 0);
    on->InsertByPriority(Plain("y"), 1);
    // Hides x but not y: skipping lasts until the next section head, which decides for its own
    // nodes.
    off->SetEnabled(false);
    EXPECT_EQ("a.D y.D ", Draw());
    log.clear();
    root.UpdateAll(nullptr);
    EXPECT_EQ("a.U y.U ", log);

    // A plain node given as the head does not hide what follows it.
    Node* loose = Plain("loose", false);
    Node* follower = Plain("f");
    loose->InsertByPriority(follower, 0);
    log.clear();
    loose->DrawAll(nullptr);
    EXPECT_EQ("f.D ", log);
}

TEST_F(DrawList, WalksHandTheGraphicToEveryNode) {
    Node* a = Plain("a");
    root.InsertByPriority(a, 1);
    int context = 0;
    CNextGraphic* graphic = reinterpret_cast<CNextGraphic*>(&context);
    root.DrawAll(graphic);
    EXPECT_EQ(graphic, a->lastGraphic);
    a->lastGraphic = nullptr;
    root.UpdateAll(graphic);
    EXPECT_EQ(graphic, a->lastGraphic);

    CNextSceneManager lone;
    lone.DrawAll(graphic);  // no successor: nothing to do
}

TEST_F(DrawList, NodesLeavingDuringTheWalkDoNotBreakIt) {
    // The things b does to the list in the middle of being drawn. The walk must then go on from
    // the right place, whichever node has gone.
    enum What { kDetachSelf, kDeleteSelf, kDetachNext, kDeleteNext, kDeleteLater, kDetachSection };
    struct Case {
        const char* what;
        What action;
        const char* drawn;
        const char* chainAfter;
    } cases[] = {
        {"detach itself", kDetachSelf, "a.D b.D b.detach c.D s.D ", "M:0 a:1 c:3 S:0 s:1 "},
        {"delete itself", kDeleteSelf, "a.D b.D c.D s.D ", "M:0 a:1 c:3 S:0 s:1 "},
        {"detach the next", kDetachNext, "a.D b.D c.detach s.D ", "M:0 a:1 b:2 S:0 s:1 "},
        {"delete the next", kDeleteNext, "a.D b.D s.D ", "M:0 a:1 b:2 S:0 s:1 "},
        {"delete one further on", kDeleteLater, "a.D b.D c.D ", "M:0 a:1 b:2 c:3 S:0 "},
        {"detach its own section", kDetachSection, "a.D b.D a.detach b.detach c.detach s.D ",
         "S:0 s:1 "},
    };
    for (const Case& c : cases) {
        // Destroying the nodes of the previous case also empties the root's chain, so each case
        // starts afresh.
        owned.clear();
        CNextSceneManager* middle = Section("M");
        CNextSceneManager* section = Section("S");
        Node* a = Plain("a");
        Node* b = Plain("b");
        Node* n3 = Plain("c");
        Node* s = Plain("s");
        root.InsertByPriority(middle, 0);
        root.InsertByPriority(section, 0);
        middle->InsertByPriority(a, 1);
        middle->InsertByPriority(b, 2);
        middle->InsertByPriority(n3, 3);
        section->InsertByPriority(s, 1);
        // The case is captured by copy and the nodes by reference. The hook runs inside Draw
        // below, within the same pass of the loop, so these locals are still alive.
        b->onDraw = [&, c](Node& self) {
            switch (c.action) {
                case kDetachSelf: self.Detach(); break;
                case kDeleteSelf: Delete(&self); break;
                case kDetachNext: n3->Detach(); break;
                case kDeleteNext: Delete(n3); break;
                case kDeleteLater: Delete(s); break;
                // Detaching M detaches a, b and c in turn, b being the node now drawn. The walk
                // then has to carry on at S, so s is still drawn and c is not.
                case kDetachSection: middle->Detach(); break;
            }
        };
        // Draw has to come first, since it is what sets off the change that Chain then shows.
        EXPECT_EQ(c.drawn, Draw()) << c.what;
        EXPECT_EQ(c.chainAfter, Chain()) << c.what;
    }
    // The same in an update walk: a node deleting its successor.
    owned.clear();
    Node* a = Plain("a");
    Node* b = Plain("b");
    root.InsertByPriority(a, 1);
    root.InsertByPriority(b, 2);
    root.InsertByPriority(Plain("c"), 3);
    // The successor is gone by the time a returns, so the walk cannot rely on a next pointer it
    // merely saved before the call. It must reach c.
    a->onUpdate = [&](Node&) { Delete(b); };
    log.clear();
    root.UpdateAll(nullptr);
    EXPECT_EQ("a.U c.U ", log);
}

TEST_F(DrawList, DetachingASectionTakesOutItsNodesOnly) {
    root.InsertByPriority(Plain("a"), 1);
    CNextSceneManager* section = Section("S");
    root.InsertByPriority(section, 0);
    Node* s1 = Plain("s1");
    Node* s2 = Plain("s2");
    Node* s3 = Plain("s3");
    section->InsertByPriority(s1, 1);
    section->InsertByPriority(s2, 2);
    section->InsertByPriority(s3, 3);
    root.InsertByPriority(Section("T"), 0);
    // A node that frees itself on Detach, and takes its successor along.
    s1->onDetach = [&](Node&) {
        Delete(s2);
        Delete(s1);
    };
    log.clear();
    section->Detach();
    // s2 was deleted rather than detached, so it logs nothing. Reaching s3 shows that the section
    // finds its next node afresh after both s1 and s2 are gone.
    EXPECT_EQ("s1.detach s3.detach ", log);
    EXPECT_EQ("a:1 T:0 ", Chain());
    EXPECT_EQ(nullptr, section->GetPrev());
    EXPECT_EQ(nullptr, section->GetNext());
    // The members do not stay linked to each other or to the old head, so each could be inserted
    // on its own again.
    EXPECT_EQ(nullptr, s3->GetPrev());
    EXPECT_EQ(nullptr, s3->GetNext());
}

}  // namespace
