/*
 * Runs two fighters against each other without a window, steered by input scripts, and hashes
 * their state after each frame. The sample files are packed into archives in a temporary folder
 * and served through the game's own loader. Start resets the process-wide state, prepares that
 * data, loads both fighters through the player manager and opens a round; Step then feeds input,
 * runs the tasks, settles the hits and hashes. Packed sets are kept for the life of the process
 * and shared between harnesses. PrepareData can also be used alone, as BattleHarness does.
 */
#include "tools/duel/DuelHarness.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "actor/ActorStartup.h"
#include "actor/CharaEvent.h"
#include "actor/CharaResource.h"
#include "actor/CharaServices.h"
#include "actor/HitDetect.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "app/StartupList.h"
#include "app/BattleState.h"
#include "chara_effects/CharaEffectFactories.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/EffectModules.h"
#include "effects/trail/TrackEffect.h"
#include "engine/NextFile.h"
#include "engine/NextRandom.h"
#include "engine/NextSoundBank.h"
#include "engine/NextTask.h"
#include "battle/BattleModules.h"
#include "fighters/FighterModules.h"
#include "fighters/cpu/CpuThink.h"
#include "tools/kit/ArchiveWriter.h"

namespace duel {

namespace fs = std::filesystem;

// --- input scripts -------------------------------------------------------------

namespace {

// bit goes through InputBit before it is combined into a mask; it is not a mask itself.
struct ButtonLetter {
    char letter;
    int32_t bit;
};

constexpr ButtonLetter kButtons[] = {
    {'U', InputBits::Up},     {'D', InputBits::Down},  {'L', InputBits::Left},    {'R', InputBits::Right},
    {'A', InputBits::A},      {'B', InputBits::B},     {'C', InputBits::C},       {'G', InputBits::Gachi},
    {'T', InputBits::Throw},  {'H', InputBits::HeatUp}, {'P', InputBits::Appeal}, {'S', InputBits::Start},
};

// "D" is both down and the fourth button: the stick takes the letter, the
// button is written 'X'.
constexpr ButtonLetter kButtonD{'X', InputBits::D};

}  // namespace

// Combines the letters into one mask: "DR" and "dr" both give down and right. "-" and an empty
// text give 0 and succeed, but a "-" among other letters fails. On failure *mask keeps its old
// value; with a null mask the text is only checked.
bool ParseButtons(std::string_view letters, uint32_t* mask) {
    uint32_t m = 0;
    if (letters != "-") {
        for (char c : letters) {
            const char u = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            bool found = false;
            if (u == kButtonD.letter) {
                m |= InputBit(kButtonD.bit);
                found = true;
            }
            for (const ButtonLetter& b : kButtons)
                if (b.letter == u) {
                    m |= InputBit(b.bit);
                    found = true;
                }
            if (!found) return false;
        }
    }
    if (mask) *mask = m;
    return true;
}

// Keeps each player's list sorted by frame with one event per frame, which the binary search in
// MaskAt relies on. upper_bound finds the first later event, so the one before it is either at the
// same frame, and has its mask replaced, or earlier, and the new event goes in between. With
// events at 0 and 10, holding at 10 replaces and holding at 5 inserts. A player other than 1
// counts as 0.
void InputScript::Hold(uint32_t frame, int32_t player, uint32_t mask) {
    std::vector<Event>& list = events_[player == 1 ? 1 : 0];
    auto at = std::upper_bound(list.begin(), list.end(), frame,
                               [](uint32_t f, const Event& e) { return f < e.frame; });
    if (at != list.begin() && std::prev(at)->frame == frame) {
        std::prev(at)->mask = mask;
        return;
    }
    list.insert(at, Event{frame, player == 1 ? 1 : 0, mask});
}

// A mask lasts until the next event. With events at 4 and 9, frames 4 to 8 get the first mask,
// frames from 9 on get the second, and frames before 4 get 0.
uint32_t InputScript::MaskAt(uint32_t frame, int32_t player) const {
    const std::vector<Event>& list = events_[player == 1 ? 1 : 0];
    auto at = std::upper_bound(list.begin(), list.end(), frame,
                               [](uint32_t f, const Event& e) { return f < e.frame; });
    return at == list.begin() ? 0u : std::prev(at)->mask;
}

bool InputScript::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Parse(text, error);
}

// Fills a separate script and moves it over this one only when the whole text has passed, so a bad
// line leaves the old events untouched. A line such as "12 0 DR" holds down and right for player 0
// from frame 12. Lines may come in any order, since Hold sorts them; for the same frame and player
// the later line wins.
bool InputScript::Parse(std::string_view text, std::string* error) {
    InputScript parsed;
    std::istringstream in{std::string(text)};
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        // Without a '#' find returns npos, and substr then keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string first;
        // Blank and comment-only lines are skipped but still counted in n, so the number in an
        // error message matches the text.
        if (!(fields >> first)) continue;
        long long frame = -1;
        int player = -1;
        std::string buttons, rest;
        uint32_t mask = 0;
        // stoll throws when there is no number or it is too large; -1 then fails the range check
        // below.
        try {
            frame = std::stoll(first);
        } catch (...) {
            frame = -1;
        }
        // The fields are read from left to right as the conditions are tested. Reading rest has to
        // fail, so a fourth field makes the line an error.
        const bool ok = frame >= 0 && frame <= INT32_MAX && (fields >> player) && (player == 0 || player == 1) &&
                        (fields >> buttons) && !(fields >> rest) && ParseButtons(buttons, &mask);
        if (!ok) {
            if (error) *error = "input script line " + std::to_string(n) + ": expected <frame> <0|1> <buttons>";
            return false;
        }
        parsed.Hold(static_cast<uint32_t>(frame), player, mask);
    }
    *this = std::move(parsed);
    return true;
}

InputScript InputScript::Sparring(uint32_t frames, uint32_t seed) {
    // Stick and button moves that the common actions answer, each held for a
    // while, with neutral gaps between them.
    static constexpr const char* kMoves[] = {
        "R", "L", "RR", "LL", "D", "DR", "DL", "U", "UR", "UL", "A", "B", "C", "X",
        "RA", "RB", "DA", "DB", "UA", "UB", "LA", "G", "T", "DX", "RC", "-",
    };
    // One seeded generator serves both players, player 0's whole script first, so the same frames
    // and seed give the same script. frames limits where a move may start; the last one can run
    // past it.
    InputScript s;
    std::mt19937 rng(seed);
    for (int player = 0; player < 2; ++player) {
        uint32_t f = 0;
        while (f < frames) {
            const char* move = kMoves[rng() % std::size(kMoves)];
            uint32_t mask = 0;
            // A doubled direction is a double tap: two short presses.
            if (std::strlen(move) == 2 && move[0] == move[1]) {
                // For "RR" at frame 10, right is held on frames 10 and 11, released on 12 and 13,
                // and held again from 14. f moves on to 14, so the hold time below counts from the
                // second press.
                ParseButtons(std::string_view(move, 1), &mask);
                s.Hold(f, player, mask);
                s.Hold(f + 2, player, 0);
                s.Hold(f + 4, player, mask);
                f += 4;
            } else {
                ParseButtons(move, &mask);
                s.Hold(f, player, mask);
            }
            // The move is held for 3 to 42 frames, then followed by 0 to 11 neutral ones. With a
            // gap of 0 the next move lands on the same frame as this release and replaces it in
            // Hold, so the two moves join directly.
            f += 3 + rng() % 40;
            s.Hold(f, player, 0);
            f += rng() % 12;
        }
    }
    return s;
}

// --- the harness -----------------------------------------------------------------

namespace {

// The sample data packed into a temporary folder. Packing reads and
// compresses every member and writes both archives, most of a harness's
// start; a process packs each set of files once (the same folder, list and
// file sizes and times) and every harness after serves the same archives.
struct Packed {
    // Empty until the folder has been created, so a set whose packing failed before that removes
    // nothing.
    fs::path dir;
    // Stored, not deflated: packing then costs a copy, and the loader reads
    // stored blocks as fast as any.
    kit::ArchiveWriter writer{0};
    std::unique_ptr<kit::LoaderTable> table;
    std::set<std::string> members;  // as served: relative to the staging folder

    ~Packed() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

// A process that was killed leaves its served folder behind (its packed
// data, tens of MB). The folders are named "kdduel-<pid>-<n>": one of this
// user's whose process is gone is removed before a new one is written.
void SweepServedFolders(const fs::path& base) {
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("kdduel-", 0) != 0) continue;
        // The search starts after the seven characters of "kdduel-". In "kdduel-1234-99" the dash
        // is at 11 and the digits are "1234"; a dash right at 7 means there is no process id.
        const size_t dash = name.find('-', 7);
        if (dash == std::string::npos || dash == 7) continue;
        const std::string digits = name.substr(7, dash - 7);
        // At most nine digits, so that neither stol nor the conversion to pid_t can overflow.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        struct stat info {};
        // lstat does not follow links, so a link that carries such a name is passed over and its
        // target is not touched.
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
        // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH proves that
        // it is gone; a refusal for lack of permission means it is running. This process's own
        // folders stay, since its packed sets may still be served from them.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code removed;
        fs::remove_all(it->path(), removed);
    }
}

// The map holds its sets until the process exits normally, when their destructors remove the
// folders. A killed process never gets that far, which is why SweepServedFolders exists.
std::map<std::string, std::shared_ptr<const Packed>>& PackedSets() {
    static std::map<std::string, std::shared_ptr<const Packed>> sets;
    return sets;
}

}  // namespace

// The packed data served by the loader.
struct DuelHarness::Served {
    // Shared with PackedSets; it keeps the folder and the table alive while the loader reads from
    // them.
    std::shared_ptr<const Packed> packed;
    // Copies of the packed table's entries, with fileName pointing into names below, so this
    // object has to stay where it is while the loader uses it.
    NextArchive archives[NextFile::kArchiveCount] = {};
    std::string names[NextFile::kArchiveCount];
    bool started = false;

    ~Served() {
        // Only a loader that this object started is stopped. It is shut down before its table is
        // withdrawn, and both happen before archives and names are destroyed.
        if (started) {
            NextFile::Shutdown();
            NextFile::SetArchiveTable(nullptr);
        }
    }
};

DuelHarness::DuelHarness(DuelConfig config) : config_(std::move(config)) {}

DuelHarness::~DuelHarness() {
    // The tasks are released while the loader is still running; dropping served_ then stops it.
    Shutdown();
    served_.reset();
}

// Can be called repeatedly: Start begins with it and the destructor calls it again. The battle
// state's manager is cleared only if it is this harness's own. manager_ was created under tasks_
// and is not released separately, just forgotten. The served data stays, so a restart need not
// prepare it again.
void DuelHarness::Shutdown() {
    if (GetBattleState().playerManager == manager_) GetBattleState().playerManager = nullptr;
    SetFighterBoundsView(nullptr);
    if (tasks_) tasks_->Release();
    tasks_ = nullptr;
    manager_ = nullptr;
    ResetCharaEvents();
}

bool DuelHarness::PrepareData(std::string* error) {
    std::string scratch;
    if (!error) error = &scratch;
    // Once the loader runs, further calls succeed without looking at the files again. What a
    // failed attempt left behind is dropped and the work starts afresh.
    if (served_ && served_->started) return true;
    served_.reset();
    return ServeData(error);
}

// Works in three steps: list the files under the served paths, find or pack the set that matches
// them, then point the loader at its archives.
bool DuelHarness::ServeData(std::string* error) {
    fs::path root = fs::path(config_.stagingDir).lexically_normal();
    if (!root.has_filename() && root.has_parent_path()) root = root.parent_path();  // "tree/" is "tree"
    std::error_code ec;
    if (!fs::is_directory(root / "data" / "chara", ec)) {
        *error = "no sample fighters under " + (root / "data" / "chara").string();
        return false;
    }
    // Sorted, so the archive's layout does not depend on the directory order.
    // Links are followed, to files and to folders (each folder once, so a
    // link back up the tree ends); a link to nothing is a member that cannot
    // be read.
    std::vector<fs::path> files;
    std::set<fs::path> folders;
    for (const std::string& served : config_.servedPaths) {
        // A served path may name a file or a folder; one that is neither is passed over without an
        // error.
        const fs::path path = root / served;
        if (fs::is_regular_file(path, ec)) files.push_back(path);
        if (!fs::is_directory(path, ec)) continue;
        folders.insert(fs::canonical(path, ec));
        fs::recursive_directory_iterator it(path, fs::directory_options::follow_directory_symlink, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::directory_entry& entry = *it;
            std::error_code statError;
            // status follows links, so an entry is judged by its target. Its error goes to a
            // variable of its own, because ec controls the loop.
            const fs::file_status status = entry.status(statError);
            if (fs::is_directory(status)) {
                if (!folders.insert(fs::canonical(entry.path(), statError)).second) it.disable_recursion_pending();
            } else if (fs::is_regular_file(status)) {
                files.push_back(entry.path());
            } else if (!fs::exists(status)) {
                *error = "cannot read " + entry.path().string() + ": " +
                         (entry.is_symlink(statError) ? "the link leads to nothing" : "it is gone");
                return false;
            }
        }
        // A failed increment ends the loop with ec set; without this check a partly read folder
        // would be packed as if it were complete.
        if (ec) {
            *error = "cannot list " + path.string() + ": " + ec.message();
            return false;
        }
    }
    std::sort(files.begin(), files.end());
    std::string key = root.string();
    for (const fs::path& file : files) {
        const auto size = fs::file_size(file, ec);
        const auto time = fs::last_write_time(file, ec).time_since_epoch().count();
        // Path, size and time all enter the key, so a file that is changed, added or removed leads
        // to a new packing. The earlier set stays in the map for harnesses that still use it.
        key += '\n' + file.string() + ' ' + std::to_string(size) + ' ' + std::to_string(time);
    }
    // A new key gets a null entry here. If packing fails below, the entry stays null and the next
    // call tries again.
    std::shared_ptr<const Packed>& packed = PackedSets()[key];
    SweepServedFolders(fs::temp_directory_path(ec));
    if (!packed) {
        auto fresh = std::make_shared<Packed>();
        for (const fs::path& file : files) {
            // One read a file: a byte at a time takes seconds in a sanitizer build.
            std::ifstream in(file, std::ios::binary | std::ios::ate);
            // The file is opened at its end, so the position is its length; -1 stands for a file
            // that could not be opened or measured.
            const std::streamoff length = in ? static_cast<std::streamoff>(in.tellg()) : -1;
            if (length < 0) {
                *error = "cannot read " + file.string() + ": " + std::strerror(errno);
                return false;
            }
            kit::Bytes bytes(static_cast<size_t>(length));
            in.seekg(0);
            // An empty file skips the read but is still added as a member.
            if (!bytes.empty() &&
                !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
                *error = "cannot read " + file.string();
                return false;
            }
            // Named by the path as listed: a link keeps its own name.
            const std::string member = file.lexically_relative(root).generic_string();
            fresh->members.insert(member);
            if (!fresh->writer.Add(member, bytes)) {
                *error = fresh->writer.Error();
                return false;
            }
        }
        std::random_device entropy;
        const fs::path base = fs::temp_directory_path(ec);
        const std::string prefix = "kdduel-" + std::to_string(::getpid()) + "-";
        // create_directory answers false for a name that is already taken, so another random
        // number is tried, up to 100 times. The process id in the prefix is what
        // SweepServedFolders reads later.
        for (int attempt = 0; attempt < 100 && fresh->dir.empty(); ++attempt) {
            fs::path candidate = base / (prefix + std::to_string(entropy()));
            if (fs::create_directory(candidate, ec)) fresh->dir = candidate;
        }
        if (fresh->dir.empty() || !fresh->writer.Write(fresh->dir.string())) {
            *error = "cannot write the served archives: " + fresh->writer.Error();
            return false;
        }
        fresh->table = std::make_unique<kit::LoaderTable>(fresh->writer);
        // Stored only when the archives and the table are complete, so other harnesses never find
        // a half-made set.
        packed = std::move(fresh);
    }
    served_ = std::make_unique<Served>();
    served_->packed = packed;
    // The loader opens archives relative to the start directory.
    const fs::path cwd = fs::current_path(ec);
    for (int i = 0; i < NextFile::kArchiveCount; ++i) {
        served_->archives[i] = packed->table->Get()[i];
        served_->names[i] = fs::relative(packed->dir / packed->writer.Archive(i).fileName, cwd, ec).generic_string();
        // Taken after the name has its final value; a later change to the string could leave this
        // pointer dangling.
        served_->archives[i].fileName = served_->names[i].c_str();
    }
    NextFile::SetArchiveTable(served_->archives);
    if (NextFile::Start(NextFile::kGameRingSize) != 0) {
        *error = "the file loader did not start";
        return false;
    }
    // Set only after Start has succeeded, so the destructor does not shut down a loader that is
    // not running.
    served_->started = true;
    NextFile::OpenArchives();
    return true;
}

void DuelHarness::SetupView() {
    // The battle's camera set-up on the fixed render size. The viewport is
    // the window's, as the final copy's would be: the screen clamp must not
    // read it.
    const float renderWidth = 1280.0f, renderHeight = 768.0f;
    const float ratio = renderWidth / renderHeight;
    view_ = CNextView{};
    view_.CurrentViewport() = gfx::Viewport{0, 0, config_.windowWidth, config_.windowHeight, 0.0f, 1.0f};
    view_.aspect = ratio;
    // The ratio is 1280 / 768, about 1.667, so the angle becomes 0.7853982 / 1.667, about 0.471
    // radians or 27 degrees.
    view_.fov = 0.7853982f / ratio;
    view_.eye = m3d::Vec3(0.0f, 50.0f, -50.0f);
    view_.target = m3d::Vec3(0.0f, 7.0f, 0.0f);
    view_.pitch = view_.yaw = 0.0f;
    view_.Apply(true);
    // The bounds view is a pointer to this harness's own member, which is why Shutdown sets it
    // back to null.
    SetFighterBoundsView(&view_);
}

bool DuelHarness::Start(std::string* error) {
    std::string scratch;
    if (!error) error = &scratch;
    // Clears what an earlier Start left, so the same harness can be started again.
    Shutdown();
    frame_ = 0;
    loadFrames_ = 0;
    hits_[0] = hits_[1] = wasHit_[0] = wasHit_[1] = 0;

    static const bool started = [] {
        RegisterActorModules();
        RegisterBattleModules();
        GetStartupList().Start(StartupPhase::ResidentData);
        RegisterFighterModules();
        RegisterCharaEffectModules();
        RegisterTrackEffectModules();
        EffectTaskBase::SortActionTable();
        EffectLayout::Init();
        return true;
    }();
    (void)started;
    // Each start: an earlier user in the program may have taken the effect
    // services away (a caller's own stay).
    if (!HasEffectServices()) InstallEffectServices();

    GameStateMode() = GameMode::Versus;
    GetGameOptions().SetDefaults();
    // With the seed and the counter set anew, two starts with the same configuration and input
    // draw the same random numbers.
    RandomSeed(config_.seed);
    SetRandomDrawCounter(0);
    InitBattleState();
    BGOffCounter::Reset();
    CharaChain::Reset();
    ResetCharaEvents();
    SetStageClampOff(false);
    SetScreenClampOff(false);
    GameInputs& inputs = GetGameInputs();
    inputs.Reset();
    for (CGameInput& r : inputs.records) r.Clear();

    // Must come before the member check below, which reads served_->packed.
    if (!PrepareData(error)) return false;
    // A fighter without its model, motions or script would stand frozen.
    for (int side = 0; side < 2; ++side) {
        const int32_t c = config_.character[side];
        const std::string needed[] = {
            CharaPath::VariantFolder(c, config_.colour[side], false) + CharaPath::ModelFile(c, false),
            CharaPath::MotionFolder(c, false) + CharaPath::MotionFileName(),
            CharaPath::ScriptFolder(c, false) + CharaPath::ScriptFile(c, false, false, false)};
        // Checked against the packed list and not the disk, since the list holds what the archives
        // can serve. The paths must match its entries exactly, relative to the staging folder.
        for (const std::string& member : needed)
            if (!served_->packed->members.count(member)) {
                *error = "cannot read " + (fs::path(config_.stagingDir) / member).string() + ": it is not there";
                return false;
            }
    }
    // The effects run on the real path with the staged sets: the common one
    // now, the fighters' with their load.
    if (!CommonEffectFactory::Global() || !CommonEffectFactory::Global()->Resource().IsReady())
        CommonEffectFactory::LoadGlobal();
    tasks_ = CNextTaskManager::Create(&scene_, "duel");
    if (!tasks_) {
        *error = "no task manager";
        return false;
    }
    manager_ = PlayerManagerTask::Create(tasks_, &scene_, PlayerManagerTask::kManagerLevel);
    if (!manager_) {
        *error = "no player manager";
        return false;
    }
    // With cpu set both sides are entered as -1 instead of their player number, and allComputer is
    // raised as well.
    for (int p = 0; p < 2; ++p)
        manager_->SetPlayerEntry(p, config_.cpu ? -1 : p, config_.character[p], config_.colour[p], 0);
    GetBattleState().playerManager = manager_;
    GetBattleState().allComputer = config_.cpu ? 1 : 0;

    manager_->RequestLoad();
    // Each turn waits for the pending reads and then lets Initialise go one step further. The
    // limit, four turns for each load stage of each player, turns a load that never ends into an
    // error instead of a hang.
    for (;;) {
        NextFile::WaitIdle();
        ++loadFrames_;
        if (manager_->Initialise()) break;
        if (loadFrames_ > 4 * PlayerManagerTask::kLoadStages * PlayerManagerTask::kPlayers) {
            *error = "the fighters never finished loading";
            return false;
        }
    }
    // Initialise can finish without usable fighters, so the failure flag and both fighters are
    // checked before anything uses them.
    if (manager_->LoadFailed() || !Fighter(0) || !Fighter(1)) {
        *error = "the fighters could not be set up";
        return false;
    }
    SetupView();
    StartRound();
    return true;
}

void DuelHarness::StartRound() {
    PostCharaEvent7(1);
    // Delivered at once, before the battle state is reset; otherwise the event would wait for the
    // flush at the end of the first Advance.
    FlushCharaEvents();
    GetBattleState().Reset();
    for (int side = 0; side < 2; ++side) {
        // Loading may leave the flag set. It is cleared for the fighters and for their companions,
        // which a side need not have.
        if (PlayerTask* f = Fighter(side)) f->actionFlag.Clear(FighterBit::OutOfControl);
        if (PlayerTask* c = manager_ ? manager_->GetCompanion(side) : nullptr)
            c->actionFlag.Clear(FighterBit::OutOfControl);
    }
}

PlayerTask* DuelHarness::Fighter(int side) const { return manager_ ? manager_->GetFighter(side) : nullptr; }

void DuelHarness::FeedInput() {
    // With externalInput_ set the records stay as the caller filled them, and the script is
    // ignored.
    if (externalInput_) return;
    GameInputs& inputs = GetGameInputs();
    for (int p = 0; p < 2; ++p) {
        const uint32_t mask = input_ ? input_->MaskAt(frame_, p) : 0u;
        for (int g = 0; g < GameInputs::kGroups; ++g) {
            CGameInput& r = inputs.Record(g, p);
            r.ShiftMasks();
            r.UpdateMasks(mask, false);
        }
    }
}

uint64_t DuelHarness::Step() {
    Advance();
    return Hash();
}

// The order makes up the frame: input is written before the tasks read it, all hits are checked
// after everyone has moved, and clashes are settled once the hits are known. Events are flushed
// after that, so those posted while settling hits still arrive in the same frame. Without a task
// list and manager nothing happens and the frame is not counted.
void DuelHarness::Advance() {
    if (!tasks_ || !manager_) return;
    FeedInput();
    tasks_->Run();
    TickAllCharaTasks();
    CheckAllHits(GetCharaChainHead());
    manager_->ResolveThrowClash();
    manager_->ResolveSimultaneousHits();
    FlushCharaEvents();
    // Whether a sound still plays is counted in frames, one sweep a frame.
    for (PlayerResource& r : manager_->resources) {
        if (r.seBank) r.seBank->Update();
        for (auto& bank : r.voiceBanks)
            if (bank) bank->Update();
    }
    for (int side = 0; side < 2; ++side) {
        PlayerTask* defender = Fighter(1 - side);
        const int32_t hit = defender && defender->hitThisFrame ? 1 : 0;
        // A side's hits are read from its opponent's hitThisFrame, and only the step from 0 to 1
        // counts. The sequence 0 1 1 0 1 gives two hits, not three.
        if (hit && !wasHit_[side]) ++hits_[side];
        wasHit_[side] = hit;
    }
    ++frame_;
}

// The order of the parts is fixed: side 0 with its effects, companion and computer opponent, then
// side 1 likewise. Parts that do not exist add nothing. Changing the order or adding a part
// changes the hashes, so earlier recorded ones no longer compare.
uint64_t DuelHarness::Hash() const {
    StateHash h;
    for (int side = 0; side < 2; ++side)
        if (PlayerTask* f = Fighter(side)) {
            HashFighter(h, *f);
            HashFighterEffects(h, *f);
            if (PlayerTask* c = f->companion) {
                HashFighter(h, *c);
                HashFighterEffects(h, *c);
            }
            if (f->resource)
                if (const auto* think = dynamic_cast<const cpu::CpuThink*>(f->resource->think)) {
                    const uint64_t v = think->StateHash();
                    h.Bytes(&v, sizeof v);
                }
        }
    // The number of random draws is included, so two runs that drew differently can be told apart
    // even while their fighters still look alike.
    h.U32(GetRandomDrawCounter());
    return h.Value();
}

}  // namespace duel
