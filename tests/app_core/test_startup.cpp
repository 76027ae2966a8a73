// The start-up list: order, reverse stop, and what is registered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/StartupList.h"

namespace {
// Collects what the six callbacks below did, in call order, so a test can compare a whole run of
// starts and stops with one expected list. It is shared, and the two tests that read it clear it
// first.
std::vector<std::string> g_log;
int StartA() { g_log.push_back("start a"); return 0; }
int StartB() { g_log.push_back("start b"); return 0; }
// Answers 7 where the others answer 0, which shows whose result Start hands back.
int StartC() { g_log.push_back("start c"); return 7; }
void StopA() { g_log.push_back("stop a"); }
void StopB() { g_log.push_back("stop b"); }
void StopC() { g_log.push_back("stop c"); }
}  // namespace

TEST(StartupList, StartsByKeyStopsInReverseOnce) {
    StartupList list;
    g_log.clear();
    using P = StartupPhase;
    // Registered first but with the highest key, so c has to start last. a and b share key 10 and
    // keep their order of registration.
    EXPECT_TRUE(list.Register({P::GameModules, 20, "c", StartC, StopC}));
    EXPECT_TRUE(list.Register({P::GameModules, 10, "a", StartA, StopA}));
    EXPECT_TRUE(list.Register({P::GameModules, 10, "b", StartB, StopB})) << "same key: behind a";
    EXPECT_FALSE(list.Register({P::GameModules, 5, "a", StartA, StopA})) << "a name once per phase";
    // The same name is accepted in another phase. That phase is not started here, so the log shows
    // a single "start a".
    EXPECT_TRUE(list.Register({P::ResidentData, 5, "a", StartA, nullptr}));

    list.Stop(P::GameModules);
    EXPECT_TRUE(g_log.empty()) << "nothing stops before it started";
    EXPECT_EQ(7, list.Start(P::GameModules)) << "the phase answers its last entry's result";
    EXPECT_EQ(0, list.Start(P::GameModules)) << "a phase starts once";
    list.Stop(P::GameModules);
    list.Stop(P::GameModules);
    const std::vector<std::string> want = {"start a", "start b", "start c", "stop c", "stop b", "stop a"};
    EXPECT_EQ(want, g_log);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), list.Names(P::GameModules));
}

// Deferrable entries wait while the list defers, then start one a call in
// the order Start would have run them; a stop skips those never started.
TEST(StartupList, DeferredEntriesStartOneACallAndStopOnlyOnceStarted) {
    StartupList list;
    g_log.clear();
    using P = StartupPhase;
    // The trailing true marks an entry as deferrable. b has no such mark and starts at once,
    // although its key puts it behind a.
    list.Register({P::ResidentData, 10, "a", StartA, StopA, true});
    list.Register({P::ResidentData, 20, "b", StartB, StopB});
    list.Register({P::GameModules, 10, "c", StartC, StopC, true});
    EXPECT_FALSE(list.StartNextDeferred()) << "nothing waits before a start";
    list.SetDeferring(true);
    list.Start(P::ResidentData);
    EXPECT_EQ(0, list.Start(P::GameModules)) << "its only entry waits";
    // Switching this off does not start what was put off: a and c go on waiting for
    // StartNextDeferred.
    list.SetDeferring(false);
    EXPECT_EQ(std::vector<std::string>{"start b"}, g_log);
    EXPECT_TRUE(list.HasDeferred());
    EXPECT_TRUE(list.StartNextDeferred());
    EXPECT_EQ((std::vector<std::string>{"start b", "start a"}), g_log);
    list.Stop(P::GameModules);
    EXPECT_FALSE(list.HasDeferred()) << "the stop drops c unstarted";
    EXPECT_FALSE(list.StartNextDeferred());
    // a started after b and still stops after it: the stop follows the keys backwards, 20 before
    // 10, not the order of the actual starts.
    list.Stop(P::ResidentData);
    EXPECT_EQ((std::vector<std::string>{"start b", "start a", "stop b", "stop a"}), g_log);

    // Without deferring, a deferrable entry starts with its phase.
    StartupList plain;
    g_log.clear();
    plain.Register({P::GameModules, 10, "c", StartC, StopC, true});
    // The 7 shows that StartC ran inside Start, where the deferred start above answered 0.
    EXPECT_EQ(7, plain.Start(P::GameModules));
    EXPECT_FALSE(plain.HasDeferred());
    EXPECT_EQ(std::vector<std::string>{"start c"}, g_log);
}

// What the game registers now; later parts add their tables and residents.
TEST(StartupList, WhatTheGameRegisters) {
    RegisterAppModules();
    // The second call must change nothing, as a name is taken once per phase; duplicates would
    // show up in the exact lists below.
    RegisterAppModules();
    const StartupList& list = GetStartupList();
    const std::vector<std::string> process = {
        "music stream",   "options",          "save flag",          "mode info",      "net info",
        "save image",     "unlock record",    "survival record",    "time-attack record",
        "message tables", "sequence list top"};
    EXPECT_EQ(process, list.Names(StartupPhase::ProcessStart));
    EXPECT_EQ((std::vector<std::string>{"after-image textures", "training key texture"}),
              list.Names(StartupPhase::ResidentData));
    EXPECT_EQ((std::vector<std::string>{"winsock"}), list.Names(StartupPhase::GameModules));
    EXPECT_TRUE(list.Names(StartupPhase::MenuResidents).empty());
}

TEST(StartupList, ResidentsWithoutDataStayNull) {
    // Registered here as well, so the test does not depend on another one having run before it.
    RegisterAppModules();
    // No graphic and no archives: the waits end and the handles stay null.
    LoadResidentData();
    EXPECT_EQ(nullptr, GetAfterImageTextures());
    EXPECT_EQ(nullptr, GetTrainingKeyTexture());
    EXPECT_EQ(0, InitGameModules()) << "offline, the socket layer has nothing to start";
    // Taken down in reverse: the modules were started last and end first, then the resident data
    // goes.
    TermGameModules();
    ReleaseResidentData();
}
