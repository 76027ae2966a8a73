/*
 * Runs a single-threaded poll loop over TCP clients, an optional Unix admin socket and a wake
 * pipe. Bytes from a client collect in its input buffer, are split into messages and go to Handle,
 * which works on the shared StoreWorld and appends replies to the output buffers that WriteTo
 * drains. The world reports its changes to the Database journal, which stores them in SQLite. Code
 * that wants a client gone sets its closing flag, and Reap erases it later, so references into the
 * clients vector hold while messages are served. Open has to succeed before Run; Stop ends the
 * loop.
 */
#include "store/HubServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "platform/os.h"
#include "store/HubConnectionLog.h"
#include "store/HubRows.h"
#include "store/HubWire.h"
#include "store/SealedDatagram.h"
#include "store/StoreIdentity.h"
#include "store/StoreWorld.h"

namespace plat::store {
namespace {

// Per client: what it may leave unread with us, and how many messages one
// turn of the loop serves before the others get theirs.
constexpr size_t kMaxOutput = 8u << 20;
// At this size ReadFrom stops reading and Run stops polling the client for input, so the rest
// waits in the kernel until messages have been served. It must hold at least one whole message, or
// a full buffer could never empty. One last read may carry the buffer past it by up to 16383
// bytes.
constexpr size_t kMaxInput = 2 * (wire::kMaxMessage + 4);
constexpr int kMessagesPerTurn = 64;
// Connections taken from the listener in one turn, so that a flood of them
// (refused or not) cannot keep the others waiting.
constexpr int kAcceptsPerTurn = 256;
// With no descriptor left, the listener rests this long (or until a
// connection goes) instead of being found readable again and again.
constexpr int64_t kDescriptorRestMs = 250;
// Descriptors kept for the hub's own files and sockets (database, its
// journal, key file, admin connection) when the cap follows the limit.
constexpr int kSpareDescriptors = 16;
constexpr int kMaxDefaultConnections = 4096;

// The steady clock does not jump when the system time is set, so deadlines made by adding to it
// stay right.
int64_t HubClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// accept() errors that leave the connection waiting and the listener readable.
bool NoRoomToAccept(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

// %g drops trailing zeros: 10000 gives "10 s" and 2500 gives "2.5 s".
std::string SecondsText(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", ms / 1000.0);
    return text;
}

// F_SETFL replaces the whole set of flags, so the current ones are read and kept.
void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

// The database: every statement prepared once.
class Database final : public IWorldJournal {
public:
    // Statements are finalized before the close because sqlite3_close refuses with SQLITE_BUSY
    // while some remain. An Open that failed halfway leaves null ones, which are passed over.
    ~Database() override {
        for (sqlite3_stmt* s : {addUser_, addBoard_, writeRow_, writeStat_, writeAch_, bindKey_})
            if (s) sqlite3_finalize(s);
        if (db_) sqlite3_close(db_);
    }

    // The schema runs before the statements are prepared, since preparing them needs the tables to
    // exist, and the stored rows are loaded last. After a failure the object keeps what it has
    // opened and the destructor releases it.
    bool Open(const std::string& path, StoreWorld& world, std::string* error) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) return Fail(error);
        if (sqlite3_exec(db_, kHubSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(error);
        if (!Prepare("INSERT OR REPLACE INTO users(id, name) VALUES(?, ?)", &addUser_) ||
            !Prepare("INSERT OR REPLACE INTO boards(id, name, sort, display) VALUES(?, ?, ?, ?)", &addBoard_) ||
            !Prepare("INSERT OR REPLACE INTO rows(board, user, score, d0, d1, count, ord) VALUES(?, ?, ?, ?, ?, ?, ?)",
                     &writeRow_) ||
            !Prepare("INSERT OR REPLACE INTO stats(user, name, value) VALUES(?, ?, ?)", &writeStat_) ||
            !Prepare("INSERT OR IGNORE INTO achievements(user, name) VALUES(?, ?)", &writeAch_) ||
            !Prepare("INSERT OR IGNORE INTO keys(name, key) VALUES(?, ?)", &bindKey_))
            return Fail(error);
        return Load(world, error);
    }

    // The key each name was first seen with.
    std::map<std::string, PublicKey> keys;
    // The map is changed even with no database open, so bindings then last as long as the process.
    // Handle calls this just for a name that has no binding yet, and INSERT OR IGNORE likewise
    // leaves a stored key as it is.
    void BindKey(const std::string& name, const PublicKey& key) {
        keys[name] = key;
        if (!db_) return;
        sqlite3_bind_text(bindKey_, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(bindKey_, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        Step(bindKey_);
    }

    // Without a database path Open is not called, db_ stays null and the journal callbacks return
    // at once: the hub then runs in memory alone.
    void UserAdded(UserId id, const std::string& name) override {
        if (!db_) return;
        Bind(addUser_, {static_cast<int64_t>(id)}, {name});
    }
    void BoardAdded(BoardHandle h, const std::string& name, BoardSort sort, BoardDisplay display) override {
        if (!db_) return;
        sqlite3_bind_int64(addBoard_, 1, static_cast<int64_t>(h));
        sqlite3_bind_text(addBoard_, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(addBoard_, 3, static_cast<int>(sort));
        sqlite3_bind_int(addBoard_, 4, static_cast<int>(display));
        Step(addBoard_);
    }
    void RowWritten(BoardHandle h, const BoardRow& r) override {
        if (!db_) return;
        // The values stand in the order of the INSERT's seven columns, and the loop below binds
        // them by position, so the two must be changed together.
        const int64_t v[] = {static_cast<int64_t>(h), static_cast<int64_t>(r.user), r.score, r.details[0],
                             r.details[1], r.detailCount, static_cast<int64_t>(r.order)};
        for (int i = 0; i < 7; ++i) sqlite3_bind_int64(writeRow_, i + 1, v[i]);
        Step(writeRow_);
    }
    void StatWritten(UserId u, const std::string& name, int32_t value) override {
        if (!db_) return;
        sqlite3_bind_int64(writeStat_, 1, static_cast<int64_t>(u));
        sqlite3_bind_text(writeStat_, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(writeStat_, 3, value);
        Step(writeStat_);
    }
    void AchievementWritten(UserId u, const std::string& name) override {
        if (!db_) return;
        Bind(writeAch_, {static_cast<int64_t>(u)}, {name});
    }

private:
    bool Fail(std::string* error) {
        if (error) *error = db_ ? sqlite3_errmsg(db_) : "cannot open the database";
        return false;
    }
    bool Prepare(const char* sql, sqlite3_stmt** out) { return sqlite3_prepare_v2(db_, sql, -1, out, nullptr) == SQLITE_OK; }
    // The reset makes the statement ready to run again and ends its hold on the database; clearing
    // the bindings keeps one write's values out of the next.
    void Step(sqlite3_stmt* s) {
        sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
    // Binds the integers first and the texts after them, so it fits statements such as (id, name).
    // Boards and stats have an integer after the text and are bound by hand. SQLITE_TRANSIENT
    // makes SQLite take its own copy, so the temporaries may go.
    void Bind(sqlite3_stmt* s, std::initializer_list<int64_t> ints, std::initializer_list<std::string> texts) {
        int i = 1;
        for (int64_t v : ints) sqlite3_bind_int64(s, i++, v);
        for (const std::string& t : texts) sqlite3_bind_text(s, i++, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        Step(s);
    }
    bool Load(StoreWorld& world, std::string* error) {
        const HubRowsRead read = LoadHubRows(db_, world, keys);
        // Skipped rows do not fail the start; they stay in the database file and are reported as a
        // count.
        if (read.skipped)
            std::fprintf(stderr, "kdhub: %zu rows of the database could not be taken and were left out\n",
                         read.skipped);
        return read.ok || Fail(error);
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt *addUser_ = nullptr, *addBoard_ = nullptr, *writeRow_ = nullptr, *writeStat_ = nullptr,
                 *writeAch_ = nullptr, *bindKey_ = nullptr;
};

// One connection and its buffers: in holds bytes received and not yet handled, out holds bytes not
// yet sent. user is 0 until a hello is accepted. Clients live by value in a vector, so a pointer
// or reference to one holds only until that vector grows or loses an element.
struct Client {
    int fd = -1;
    UserId user = 0;
    Nonce nonce{};
    // The run key this login was granted, and the hub's signature of it.
    PublicKey runKey{};
    Signature grant{};
    std::vector<uint8_t> in, out;
    bool closing = false;
    // Senders whose run key this client has been given: a sender's first
    // relayed datagram follows its key, so it is opened as it comes.
    std::set<UserId> vouched;
    // Where its sealed datagrams come in: the address it connected from and
    // the UDP port it named (0: none).
    uint32_t ip = 0;
    uint16_t udpPort = 0;
    // On the hub's clock (ms): when it connected, its last whole message, and
    // when the first bytes of a message not yet whole came (-1: none).
    int64_t connectedMs = 0, lastMessageMs = 0, partialSinceMs = -1;
};

}  // namespace

// The server's whole state, worked on by the thread in Run without locks; Stop touches just the
// atomic flag and the wake pipe. db is declared before world, so it is built first and destroyed
// last, and the journal pointer given to the world stays valid for the world's whole life.
struct HubServer::Impl final : IWorldSink {
    HubOptions options;
    int listenFd = -1, adminFd = -1, wake[2] = {-1, -1};
    uint16_t port = 0;
    std::atomic<bool> stop{false};
    Database db;
    StoreWorld world{this, &db};
    std::vector<Client> clients;
    // Pairs of users who sent packets to or asked for each other, smaller id first, so that (3, 7)
    // and (7, 3) are one entry. Gone uses them to find who must hear of a departure.
    std::set<std::pair<UserId, UserId>> talked;
    bool everHadClient = false;
    SigningKey key = NewSigningKey();
    uint64_t refusedLogins = 0, badMessages = 0, connections = 0;
    // Guarding the connections: the cap, the count from each address, when
    // the listeners may be polled again after running out of descriptors.
    HubConnectionLog connectionLog;
    int cap = 1;
    // Accept counts up and Reap counts down; an entry that falls to 0 is erased, so the map holds
    // no addresses without a connection.
    std::unordered_map<uint32_t, int> fromAddress;
    // turnMs is the time just after poll returned. The other two are the times until which a
    // listener is left out of the poll set, 0 meaning no rest.
    int64_t turnMs = 0, listenRestsUntil = 0, adminRestsUntil = 0;
    // Both remember a state the hub is in, so that entering it is noted once and not on each turn
    // it lasts.
    bool full = false, outOfDescriptors = false;

    // Has to run after options are filled in, since the sink and the figures in the reasons come
    // from them. The new log replaces the old one with its reasons, so it is made before they are
    // described. Open describes kFull once the cap is known, and RestListener describes
    // kOutOfDescriptors when it happens.
    void Configure() {
        connectionLog = HubConnectionLog(options.log);
        connectionLog.Describe(HubCause::kNoLogin, "no log-in within " + SecondsText(options.loginMs));
        connectionLog.Describe(HubCause::kUnfinishedMessage, "a message left unfinished for " + SecondsText(options.frameMs));
        connectionLog.Describe(HubCause::kSilent, "nothing sent for " + SecondsText(options.idleMs));
        connectionLog.Describe(HubCause::kTooManyFromAddress,
                               std::to_string(options.maxPerAddress) + " connections from that address already");
    }

    // Closing a Unix socket leaves its file behind, so the admin path is removed as well.
    ~Impl() override {
        for (Client& c : clients)
            if (c.fd >= 0) close(c.fd);
        for (int fd : {listenFd, adminFd, wake[0], wake[1]})
            if (fd >= 0) close(fd);
        if (!options.admin.empty()) unlink(options.admin.c_str());
    }

    // A client's run key as the hub granted it, and where its datagrams go.
    static std::vector<uint8_t> KeyReport(const Client& of) {
        wire::Writer k(wire::kPeerKey, 0);
        k.U64(of.user);
        k.Bytes(of.runKey.data(), of.runKey.size());
        k.Bytes(of.grant.data(), of.grant.size());
        // Without a UDP port the address is sent as 0 too, so a receiver gets either both or
        // neither.
        k.U32(of.udpPort ? of.ip : 0);
        k.U16(of.udpPort);
        return k.Finish();
    }

    // A client marked closing counts as gone, although it stays in the vector until the next Reap.
    // The pointer returned is for use at once, before clients are added or erased.
    Client* ClientOf(UserId user) {
        for (Client& c : clients)
            if (c.user == user && !c.closing) return &c;
        return nullptr;
    }

    // Queues the bytes; WriteTo sends them later. A message is queued whole or not at all: one
    // that would take the buffer past kMaxOutput is dropped and marks the client as closing.
    void Send(Client& c, const std::vector<uint8_t>& bytes) {
        if (bytes.empty() || c.closing) return;
        // A client that reads nothing while we pile up its output is cut off.
        if (c.out.size() + bytes.size() > kMaxOutput) {
            c.closing = true;
            return;
        }
        c.out.insert(c.out.end(), bytes.begin(), bytes.end());
    }
    void SendTo(UserId user, const std::vector<uint8_t>& bytes) {
        if (Client* c = ClientOf(user)) Send(*c, bytes);
    }

    // The world may call this while Handle is still inside a world call. It appends to an output
    // buffer or sets a closing flag but leaves the clients vector as it is, so the references
    // Handle holds stay valid.
    void ChatUpdate(UserId to, const LobbyChatUpdate& u) override {
        wire::Writer w(wire::kChatUpdate, 0);
        w.U64(u.lobby);
        w.U64(u.changed);
        w.U64(u.makingChange);
        w.U32(u.state);
        SendTo(to, w.Finish());
    }
    void DataUpdate(UserId to, const LobbyDataUpdate& u) override {
        wire::Writer w(wire::kDataUpdate, 0);
        w.Lobby(Snapshot(u.lobby));
        SendTo(to, w.Finish());
    }

    // An unknown id gives a snapshot with its default fields, so callers can send the result
    // without looking the lobby up first.
    wire::LobbySnapshot Snapshot(LobbyId id) const {
        wire::LobbySnapshot s;
        const StoreWorld::Lobby* l = world.FindLobby(id);
        if (!l) return s;
        s.id = l->id;
        s.owner = l->owner;
        // The count travels as one byte, so a larger one is shown as 255; a plain cast would turn
        // 256 into 0.
        s.members = static_cast<uint8_t>(std::min<size_t>(l->members.size(), 255));
        for (const auto& kv : l->data) s.data.push_back(kv);
        return s;
    }

    // The stored world, the key bindings and the hub key are loaded before the listener exists, so
    // no client can connect to a half-restored hub. A failure returns at once and leaves what is
    // already open to the destructor.
    bool Open(std::string* error) {
        if (!options.database.empty() && !db.Open(options.database, world, error)) return false;
        std::string keyFile = options.keyFile;
        // With a database and no key file named, "hub.db" gives "hub.db.key", so the hub keeps its
        // key from one run to the next. With neither, the key made at construction serves for this
        // run alone.
        if (keyFile.empty() && !options.database.empty()) keyFile = options.database + ".key";
        if (!keyFile.empty() && !LoadOrCreateKey(keyFile, &key)) {
            if (error) *error = "cannot read or make the hub key " + keyFile;
            return false;
        }
        if (pipe(wake) != 0) return SysFail(error, "pipe");
        // Run reads this end until it is empty; on a blocking pipe the last of those reads would
        // hang.
        SetNonBlocking(wake[0]);
        listenFd = socket(AF_INET, SOCK_STREAM, 0);
        if (listenFd < 0) return SysFail(error, "socket");
        int one = 1;
        // Lets the port be bound again soon after a restart, while old connections are still in
        // TIME_WAIT.
        setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(options.port);
        if (inet_pton(AF_INET, options.listen.c_str(), &a.sin_addr) != 1) {
            if (error) *error = "not an IPv4 address: " + options.listen;
            return false;
        }
        // Room for those waiting while the hub is full.
        if (bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listenFd, SOMAXCONN) != 0)
            return SysFail(error, "bind");
        socklen_t len = sizeof a;
        // With port 0 the kernel picks a free port, and asking the socket is how Port() learns the
        // real number.
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        SetNonBlocking(listenFd);
        if (!options.admin.empty() && !OpenAdmin(error)) return false;
        // Worked out after the hub's own sockets are open, so they count as used. With a limit of
        // 1024 and 10 descriptors open, DescriptorRoom gives 1024 - 10 - 16 = 998, which is below
        // 4096 and becomes the cap. A positive option is taken as it is, whatever the limit.
        cap = options.maxConnections > 0 ? options.maxConnections
                                         : std::min(kMaxDefaultConnections, DescriptorRoom(kSpareDescriptors));
        connectionLog.Describe(HubCause::kFull, std::to_string(cap) + " connections, the most allowed: new ones wait");
        return true;
    }

    bool OpenAdmin(std::string* error) {
        sockaddr_un u{};
        u.sun_family = AF_UNIX;
        // A path exactly as long as sun_path is refused as well, because the copy below takes the
        // terminating zero along.
        if (options.admin.size() >= sizeof u.sun_path) {
            if (error) *error = "admin path too long";
            return false;
        }
        std::memcpy(u.sun_path, options.admin.c_str(), options.admin.size() + 1);
        // A socket file left from an earlier run would make bind fail with EADDRINUSE.
        unlink(options.admin.c_str());
        adminFd = socket(AF_UNIX, SOCK_STREAM, 0);
        // The admin can drop users and make friends: only our own user may talk to it.
        const mode_t old = umask(0077);
        // bind creates the file under the narrowed umask, so its permissions are tight from the
        // first moment and not just after the chmod. The mask belongs to the whole process and is
        // put back whether bind worked or not.
        const bool ok = adminFd >= 0 && bind(adminFd, reinterpret_cast<sockaddr*>(&u), sizeof u) == 0;
        umask(old);
        if (!ok || listen(adminFd, 4) != 0) return SysFail(error, "admin socket");
        chmod(options.admin.c_str(), 0600);
        SetNonBlocking(adminFd);
        return true;
    }

    static bool SysFail(std::string* error, const char* what) {
        // errno is read here, so nothing that could change it may come between the failed call and
        // this one.
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    }

    // A turn closes expired clients, reaps, writes due log lines, builds the poll set, waits, and
    // then accepts, serves the admin and serves the clients. The poll set is rebuilt each turn in
    // a fixed order: wake pipe, listener, admin socket if there is one, then the clients in vector
    // order. The code after poll relies on those positions.
    void Run() {
        const auto start = std::chrono::steady_clock::now();
        std::vector<pollfd> fds;
        while (!stop.load() && !QuitRequested()) {
            if (options.maxSeconds > 0 &&
                std::chrono::steady_clock::now() - start >= std::chrono::seconds(options.maxSeconds))
                break;
            int64_t now = HubClockMs();
            Expire(now);
            Reap();
            connectionLog.Flush(now);
            // Tested after Reap, so that clients just removed no longer count. everHadClient keeps
            // the hub from leaving before its first client has come.
            if (options.exitWhenIdle && everHadClient && clients.empty()) break;
            const bool roomLeft = static_cast<int>(clients.size()) < cap;
            if (!roomLeft && !full) connectionLog.Note(HubCause::kFull, 0, now);
            full = !roomLeft;
            // A listener not polled keeps its connections waiting in the backlog.
            fds.clear();
            fds.push_back({wake[0], POLLIN, 0});
            // poll ignores an entry whose descriptor is -1, so the listener keeps index 1 whether
            // it is watched or not.
            fds.push_back({roomLeft && now >= listenRestsUntil ? listenFd : -1, POLLIN, 0});
            if (adminFd >= 0) fds.push_back({now >= adminRestsUntil ? adminFd : -1, POLLIN, 0});
            const size_t first = fds.size();
            bool backlog = false;  // whole messages left for the next turn
            // The 200 ms bound makes the loop come round without traffic, so that QuitRequested
            // and maxSeconds are looked at in time.
            int64_t due = std::min(connectionLog.NextFlushMs(), now + 200);
            if (listenRestsUntil > now) due = std::min(due, listenRestsUntil);
            if (adminRestsUntil > now) due = std::min(due, adminRestsUntil);
            for (Client& c : clients) {
                // A full client is not polled for input; its unread bytes in the kernel would
                // otherwise make poll return at once, turn after turn.
                const bool fullInput = c.in.size() >= kMaxInput;
                wire::Message m;
                size_t used = 0;
                // A message already in the buffer does not make its socket readable, so poll would
                // sleep on it. Anything but kNeedMore, a bad message included, therefore sets the
                // timeout to 0.
                backlog = backlog || wire::NextMessage(c.in.data(), c.in.size(), &m, &used) != wire::Split::kNeedMore;
                fds.push_back({c.fd, static_cast<short>((fullInput ? 0 : POLLIN) | (c.out.empty() ? 0 : POLLOUT)), 0});
                due = std::min(due, DueMs(c));
            }
            // A due time already past gives 0, and one of 1200 with now at 1130 gives a wait of 70
            // ms.
            const int timeout = backlog ? 0 : static_cast<int>(std::clamp<int64_t>(due - now, 0, 200));
            // A signal ends the wait with EINTR, which is no failure here: the turn goes on and
            // the loop condition is tested again.
            if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
            turnMs = now = HubClockMs();
            if (fds[0].revents) {
                char buf[64];
                while (read(wake[0], buf, sizeof buf) > 0) {
                }
            }
            if (fds[1].revents & POLLIN) Accept();
            if (adminFd >= 0 && (fds[2].revents & POLLIN)) Admin();
            // Clients that Accept has just added lie past the end of the poll set and wait for the
            // next turn. None has been erased since the set was built, so i - first still names
            // the client whose events are in fds[i].
            for (size_t i = first; i < fds.size() && i - first < clients.size(); ++i) {
                Client& c = clients[i - first];
                const bool readable = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
                // Also called without new bytes when messages are left over from an earlier turn.
                if (readable || !c.in.empty()) ReadFrom(c, readable);
                // Replies made just now go out without waiting for POLLOUT. Output queued for a
                // client this loop has already passed leaves in the next turn.
                if (!c.out.empty()) WriteTo(c);
            }
            Reap();
        }
        connectionLog.Flush(HubClockMs(), true);
    }

    // When the client's first deadline falls; INT64_MAX: none.
    int64_t DueMs(const Client& c) const {
        int64_t due = INT64_MAX;
        if (c.user == 0 && options.loginMs > 0) due = std::min(due, c.connectedMs + options.loginMs);
        if (c.user != 0 && options.idleMs > 0) due = std::min(due, c.lastMessageMs + options.idleMs);
        if (c.partialSinceMs >= 0 && options.frameMs > 0) due = std::min(due, c.partialSinceMs + options.frameMs);
        return due;
    }

    void Expire(int64_t now) {
        for (Client& c : clients) {
            if (c.closing || c.fd < 0 || DueMs(c) > now) continue;
            // DueMs has said that some deadline passed, and the tests below find which: the log-in
            // first, then the unfinished message. What remains is silence, hence the starting
            // value.
            HubCause cause = HubCause::kSilent;
            if (c.user == 0 && options.loginMs > 0 && now >= c.connectedMs + options.loginMs)
                cause = HubCause::kNoLogin;
            else if (c.partialSinceMs >= 0 && options.frameMs > 0 && now >= c.partialSinceMs + options.frameMs)
                cause = HubCause::kUnfinishedMessage;
            c.closing = true;
            connectionLog.Note(cause, c.ip, now);
        }
    }

    void Accept() {
        // The cap is tested before each accept, so connections beyond it stay in the backlog and
        // are not taken just to be closed.
        for (int taken = 0; taken < kAcceptsPerTurn && static_cast<int>(clients.size()) < cap; ++taken) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            // On Linux an accepted socket does not inherit O_NONBLOCK from its listener, so it is
            // asked for here; a blocking client would stall the whole loop.
            const int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (NoRoomToAccept(errno)) RestListener(&listenRestsUntil, errno);
                return;
            }
            outOfDescriptors = false;
            // A peer whose address does not come back as IPv4 is filed under 0, so such peers
            // share one count.
            const uint32_t ip = len >= sizeof from && from.sin_family == AF_INET ? from.sin_addr.s_addr : 0;
            int& fromThere = fromAddress[ip];
            // With maxPerAddress at 2, a third connection finds a count of 2 and is closed. It was
            // not added to the count and makes no client, so Reap has nothing to take back for it.
            if (options.maxPerAddress > 0 && fromThere >= options.maxPerAddress) {
                close(fd);
                connectionLog.Note(HubCause::kTooManyFromAddress, ip, turnMs);
                continue;
            }
            ++fromThere;
            int one = 1;
            // Turns off Nagle's algorithm, which would hold a small message back until earlier
            // data is acknowledged.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // A peer that vanished (its machine or its network gone) answers
            // no probe and is dropped after some two minutes of silence.
            int idle = 60, interval = 10, probes = 6;
            // 60 s without traffic and then 6 probes 10 s apart make 60 + 60 = 120 s before the
            // kernel reports the connection as failed.
            setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
            setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
            setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
            setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
            Client c;
            c.fd = fd;
            c.nonce = NewNonce();
            c.ip = ip;
            // Stamped now, not at the turn's start: a turn of many accepts
            // would start a late connection's clocks before it came.
            c.connectedMs = c.lastMessageMs = HubClockMs();
            // The challenge is the first thing a client gets: the hub's public key and a nonce
            // made for this connection. The log-in signature has to cover that nonce, so one made
            // for another connection does not fit.
            wire::Writer w(wire::kChallenge, 0);
            w.Bytes(key.pub.data(), key.pub.size());
            w.Bytes(c.nonce.data(), c.nonce.size());
            c.out = w.Finish();
            clients.push_back(std::move(c));
            everHadClient = true;
            ++connections;
        }
    }

    // accept() found no descriptor (or memory): the listener rests for a
    // while, or until a connection goes, while the ones waiting stay in its
    // backlog.
    void RestListener(int64_t* restsUntil, int error) {
        *restsUntil = turnMs + kDescriptorRestMs;
        // The rest is renewed each time, but the note is made once. Accept clears the flag when it
        // next gets a connection.
        if (outOfDescriptors) return;
        outOfDescriptors = true;
        connectionLog.Describe(HubCause::kOutOfDescriptors, "no room for a new connection at " +
                                                                std::to_string(clients.size()) + " (" +
                                                                std::strerror(error) + "): new ones wait");
        connectionLog.Note(HubCause::kOutOfDescriptors, 0, turnMs);
    }

    // Takes what the socket has, up to kMaxInput, and then serves at most kMessagesPerTurn
    // messages from the front of the buffer. With readable false it works through buffered bytes
    // alone, which is how Run goes on with a backlog and how Serve runs without a socket.
    void ReadFrom(Client& c, bool readable) {
        uint8_t buf[16384];
        while (readable && c.in.size() < kMaxInput) {
            const ssize_t n = read(c.fd, buf, sizeof buf);
            if (n > 0) {
                c.in.insert(c.in.end(), buf, buf + n);
                continue;
            }
            // A read of 0 is the peer's end of the stream. EAGAIN just means that the socket is
            // empty for now, and a signal leaves the rest for the next turn.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) c.closing = true;
            break;
        }
        const int64_t readMs = HubClockMs();  // bytes read late in a long turn came late
        size_t at = 0;
        for (int served = 0; served < kMessagesPerTurn && !c.closing; ++served) {
            wire::Message m;
            size_t used = 0;
            const wire::Split s = wire::NextMessage(c.in.data() + at, c.in.size() - at, &m, &used);
            if (s == wire::Split::kBad) {
                ++badMessages;
                c.closing = true;
            }
            if (s != wire::Split::kMessage) break;
            c.lastMessageMs = readMs;
            Handle(c, m);
            at += used;
        }
        // at counts the bytes of the messages served. Removing them in one go moves the remaining
        // bytes once and not after each message.
        c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(at));
        // The first bytes of a message start its clock; whole ones stop it.
        wire::Message m;
        size_t used = 0;
        // More bytes of the same message do not restart a running clock, so a message sent one
        // byte at a time still has frameMs in all. A whole message waiting for the next turn is
        // the hub's delay and runs no clock.
        if (c.in.empty() || wire::NextMessage(c.in.data(), c.in.size(), &m, &used) != wire::Split::kNeedMore)
            c.partialSinceMs = -1;
        else if (c.partialSinceMs < 0)
            c.partialSinceMs = readMs;
    }

    void WriteTo(Client& c) {
        while (!c.out.empty()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; the default SIGPIPE
            // would end the process.
            const ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (n > 0) {
                // send may take just a part; what is left moves to the front and goes next.
                c.out.erase(c.out.begin(), c.out.begin() + n);
                continue;
            }
            // When the kernel's buffer is full the rest stays queued, and Run polls the client for
            // POLLOUT until it is gone.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.closing = true;
            return;
        }
    }

    // The one place that erases clients. Gone runs after the erase, so its notices go to those who
    // remain. A notice can itself overfill a client's output and mark it closing; this pass still
    // takes that client if it stands later in the vector, otherwise the next Reap does.
    void Reap() {
        for (size_t i = 0; i < clients.size();) {
            if (!clients[i].closing) {
                ++i;
                continue;
            }
            const UserId gone = clients[i].user;
            if (clients[i].fd >= 0) {
                close(clients[i].fd);
                // Clients with a descriptor were counted in Accept, so their share is taken back
                // here; the one made by Serve has none and was not counted.
                const auto from = fromAddress.find(clients[i].ip);
                if (from != fromAddress.end() && --from->second <= 0) fromAddress.erase(from);
                listenRestsUntil = adminRestsUntil = 0;  // a descriptor came free
            }
            clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
            if (gone) Gone(gone);
        }
    }

    // The user's process is gone: whoever it talked with hears it by name.
    void Gone(UserId user) {
        world.DropUser(user);
        // A pair is used up by its notice: the other side hears once, and the entry is erased.
        // When that other user leaves later, nobody is told on account of this pair.
        for (auto it = talked.begin(); it != talked.end();) {
            if (it->first != user && it->second != user) {
                ++it;
                continue;
            }
            const UserId other = it->first == user ? it->second : it->first;
            wire::Writer w(wire::kPeerGone, 0);
            w.U64(user);
            w.U8(kP2PNotRunningApp);
            SendTo(other, w.Finish());
            it = talked.erase(it);
        }
    }

    void Handle(Client& c, const wire::Message& m);
    void Admin();
    std::string AdminCommand(const std::string& line);
};

// Serves one message. A case reads its fields in wire order and tests the reader afterwards,
// before the values reach the world. The reply carries the request's own type and number, so the
// client can match it. In the switch, a case that breaks has its reply sent at the bottom, while
// one that returns has sent what it needed or wants no reply.
void HubServer::Impl::Handle(Client& c, const wire::Message& m) {
    wire::Reader r(m.body, m.size);
    wire::Writer w(m.type, m.request);
    if (m.type == wire::kHello) {
        const std::string name = r.Str(kMaxNameBytes);
        PublicKey userKey{}, runKey{};
        Signature sig{};
        r.Fixed(userKey.data(), userKey.size());
        r.Fixed(runKey.data(), runKey.size());
        r.Fixed(sig.data(), sig.size());
        // Where the client's sealed datagrams come in, when it has a socket
        // for them: known before anyone can ask for the client.
        const uint16_t udpPort = r.AtEnd() ? 0 : r.U16();
        // id stays 0 on each way to a refusal, and the code below takes 0 to mean refused.
        UserId id = 0;
        // The answer to this connection's challenge, by the key the name was first seen with.
        if (r.AtEnd() && c.user == 0 && !name.empty() && Verify(userKey, LoginStatement(c.nonce, name, runKey), sig)) {
            // The first key to log in under a name owns it. If "ann" is bound to one key, a hello
            // for "ann" that is correctly signed with another leaves id at 0 and the binding as it
            // was.
            auto bound = db.keys.find(name);
            if (bound == db.keys.end() || bound->second == userKey) id = world.AddUser(name);
            if (id && bound == db.keys.end()) db.BindKey(name, userKey);
        }
        if (id && ClientOf(id)) id = 0;  // that name is connected already
        c.user = id;
        c.udpPort = id ? udpPort : 0;
        if (!id) ++refusedLogins;
        w.U8(id != 0);
        w.U64(id);
        // The hub's signature ties the run key to the id. KeyReport passes both to peers, who hold
        // the hub's public key from their own challenge and can check it.
        const Signature grant = Sign(key, GrantStatement(id, runKey));
        w.Bytes(grant.data(), grant.size());
        if (id) {
            c.runKey = runKey, c.grant = grant;
            for (Client& other : clients) other.vouched.erase(id);  // a new run, a new key
        }
        // Queued before closing is set, because Send ignores a closing client. Run still writes
        // the queue once before Reap closes the socket, so a refused client gets its answer.
        Send(c, w.Finish());
        if (!id) c.closing = true;
        return;
    }
    // Before log-in nothing but a hello is served, so the cases below can rely on me being a user
    // the world knows.
    if (c.user == 0) {
        c.closing = true;
        return;
    }
    const UserId me = c.user;
    switch (m.type) {
        case wire::kCreateLobby: {
            const uint8_t type = r.U8();
            const int32_t max = r.I32();
            // A type above 3 or a message cut short is answered with lobby 0 and does not reach
            // the world.
            w.U64(r.Ok() && type <= 3 ? world.CreateLobby(me, static_cast<LobbyType>(type), max) : 0);
            break;
        }
        case wire::kJoinLobby: {
            const LobbyId lobby = r.U64();
            w.U32(r.Ok() ? world.EnterLobby(me, lobby) : kEnterError);
            // Taken after the entry, so that on success the snapshot counts the new member.
            w.Lobby(Snapshot(lobby));
            break;
        }
        case wire::kLeaveLobby:
            if (LobbyId lobby = r.U64(); r.Ok()) world.LeaveLobby(me, lobby);
            return;
        case wire::kSetLobbyData: {
            const LobbyId lobby = r.U64();
            const std::string key = r.Str(kMaxKeyBytes), value = r.Str(kMaxValueBytes);
            w.U8(r.Ok() && world.SetLobbyData(me, lobby, key, value));
            break;
        }
        case wire::kSetLobbyType: {
            const LobbyId lobby = r.U64();
            const uint8_t type = r.U8();
            w.U8(r.Ok() && type <= 3 && world.SetLobbyType(me, lobby, static_cast<LobbyType>(type)));
            break;
        }
        case wire::kSetJoinable: {
            const LobbyId lobby = r.U64();
            const uint8_t on = r.U8();
            w.U8(r.Ok() && world.SetLobbyJoinable(me, lobby, on != 0));
            break;
        }
        case wire::kListLobbies: {
            const int32_t count = r.I32();
            const uint8_t n = r.U8();
            std::vector<ListFilter> filters;
            // Bounded by kMaxListFilters as well as by the count from the wire. A larger count
            // leaves filters unread, so the test below ends the connection and does not list with
            // half of them.
            for (uint8_t i = 0; i < n && i < kMaxListFilters && r.Ok(); ++i) {
                ListFilter f;
                f.key = r.Str(kMaxKeyBytes);
                f.value = r.Str(kMaxValueBytes);
                // A comparison byte other than kNotEqual is taken as kEqual, so the enum gets no
                // other value.
                f.cmp = r.U8() == static_cast<uint8_t>(LobbyComparison::kNotEqual) ? LobbyComparison::kNotEqual
                                                                                     : LobbyComparison::kEqual;
                filters.push_back(std::move(f));
            }
            if (!r.Ok() || n > kMaxListFilters) {
                c.closing = true;
                return;
            }
            std::vector<LobbyId> ids = world.ListLobbies(me, filters, count);
            // As many as the message holds.
            std::vector<wire::LobbySnapshot> snaps;
            // The running size starts with the message header and the one byte for the number of
            // lobbies.
            size_t bytes = wire::kHeader + 1;
            for (LobbyId id : ids) {
                wire::LobbySnapshot s = Snapshot(id);
                // A lobby costs a fixed part plus its data: the pair "map" and "dust" adds 4 + 3 +
                // 4 = 11 bytes. The first one that does not fit ends the list, and smaller ones
                // after it are not tried, so the world's order is kept without gaps.
                size_t sz = 18;
                for (const auto& kv : s.data) sz += 4 + kv.first.size() + kv.second.size();
                if (bytes + sz > wire::kMaxMessage) break;
                bytes += sz;
                snaps.push_back(std::move(s));
            }
            w.U8(static_cast<uint8_t>(snaps.size()));
            for (const auto& s : snaps) w.Lobby(s);
            break;
        }
        case wire::kLobbyData: {
            const LobbyId lobby = r.U64();
            const bool found = r.Ok() && world.FindLobby(lobby);
            w.U8(found);
            w.Lobby(Snapshot(found ? lobby : 0));
            break;
        }
        case wire::kStoreStats: {
            bool ok = true;
            const uint8_t n = r.U8();
            for (uint8_t i = 0; i < n && r.Ok(); ++i) {
                const std::string name = r.Str(kMaxKeyBytes);
                const int32_t v = r.I32();
                // The call stands before "&& ok" so that it runs even after an earlier refusal;
                // the other way round, one refused stat would skip the rest. Values set before a
                // message breaks off stay set, though the reply is then 0.
                if (r.Ok()) ok = world.SetStat(me, name, v) && ok;
            }
            const uint8_t k = r.U8();
            for (uint8_t i = 0; i < k && r.Ok(); ++i) {
                const std::string name = r.Str(kMaxKeyBytes);
                if (r.Ok()) ok = world.SetAchievement(me, name) && ok;
            }
            w.U8(r.Ok() && ok);
            break;
        }
        case wire::kGetStats: {
            const UserId user = r.U64();
            const auto* stats = r.Ok() ? world.StatsOf(user) : nullptr;
            // The number is sent in one byte ahead of the entries, so it is cut to 255 and the
            // loop stops at the same n. If the two differed, the client would misread what
            // follows.
            const size_t n = stats ? std::min<size_t>(stats->size(), 255) : 0;
            w.U8(static_cast<uint8_t>(n));
            if (stats) {
                size_t i = 0;
                for (const auto& [name, v] : *stats) {
                    if (i++ == n) break;
                    w.Str(name);
                    w.I32(v);
                }
            }
            break;
        }
        case wire::kFindBoard: {
            const std::string name = r.Str(kMaxNameBytes);
            const uint8_t create = r.U8(), sort = r.U8(), display = r.U8();
            BoardHandle h = 0;
            if (r.Ok())
                h = create ? world.FindOrCreateBoard(name, static_cast<BoardSort>(sort), static_cast<BoardDisplay>(display))
                           : world.FindBoard(name);
            w.U64(h);
            break;
        }
        case wire::kUpload: {
            const BoardHandle board = r.U64();
            const uint8_t method = r.U8();
            const int32_t score = r.I32();
            const uint8_t n = r.U8();
            int32_t details[kMaxBoardDetails] = {};
            // Details beyond kMaxBoardDetails are not stored. The test below then skips the
            // upload, and the reply carries the outcome's default values.
            for (uint8_t i = 0; i < n && i < kMaxBoardDetails; ++i) details[i] = r.I32();
            UploadOutcome o;
            if (r.Ok() && n <= kMaxBoardDetails)
                o = world.Upload(me, board, static_cast<BoardUpload>(method), score, details, n);
            w.U8(o.success);
            w.U8(o.changed);
            w.I32(o.rankNew);
            w.I32(o.rankPrevious);
            break;
        }
        case wire::kDownload: {
            const BoardHandle board = r.U64();
            const uint8_t req = r.U8();
            const int32_t start = r.I32(), end = r.I32();
            std::vector<std::array<int32_t, kMaxBoardDetails>> details;
            std::vector<BoardEntry> entries;
            // A request kind above 1 is answered with an empty list, like a board with nothing to
            // show.
            if (r.Ok() && req <= 1) entries = world.Download(me, board, static_cast<BoardRequest>(req), start, end, &details);
            w.U8(static_cast<uint8_t>(entries.size()));
            for (size_t i = 0; i < entries.size(); ++i) {
                w.U64(entries[i].user);
                w.I32(entries[i].globalRank);
                w.I32(entries[i].score);
                w.U8(static_cast<uint8_t>(entries[i].detailCount));
                // details runs parallel to entries: details[i] belongs to entries[i], and
                // detailCount says how many of its values are sent.
                for (int32_t d = 0; d < entries[i].detailCount; ++d) w.I32(details[i][static_cast<size_t>(d)]);
            }
            break;
        }
        case wire::kPersonaName: {
            const UserId user = r.U64();
            w.Str(r.Ok() ? world.NameOf(user) : std::string());
            break;
        }
        case wire::kPeerPacket: {
            // The hub relays sealed datagrams it cannot open; it checks only
            // that the sender and receiver are the ones of the connection.
            const UserId to = r.U64();
            size_t n = 0;
            const uint8_t* data = r.Rest(&n);
            SealHeader h;
            // The header is readable without opening the seal. A packet to oneself, one over the
            // size limit, or one whose header names other parties than this connection and the
            // stated receiver is counted and dropped, but the connection stays up.
            if (!r.Ok() || to == me || n > kInnerHeaderBytes + kMaxP2PPacket + kSealOverhead ||
                !ReadSealHeader(data, n, &h) || h.sender != me || h.receiver != to) {
                ++badMessages;
                return;
            }
            talked.insert({std::min(me, to), std::max(me, to)});
            if (Client* peer = ClientOf(to)) {
                // insert reports true the first time only, so the sender's key is queued once,
                // ahead of its first datagram in the same buffer. The sender's next log-in clears
                // the mark.
                if (peer->vouched.insert(me).second) Send(*peer, KeyReport(c));
                std::vector<std::vector<uint8_t>> relayed{std::vector<uint8_t>(data, data + n)};
                // The tap is handed the list before anything is sent, and whatever the list holds
                // afterwards is what goes to the peer.
                if (options.relayTap) options.relayTap(relayed);
                for (const auto& d : relayed) {
                    wire::Writer f(wire::kPeerPacket, 0);
                    f.U64(me);
                    f.Bytes(d.data(), d.size());
                    Send(*peer, f.Finish());
                }
            } else {
                wire::Writer g(wire::kPeerGone, 0);
                g.U64(to);
                g.U8(kP2PDestinationNotLoggedIn);
                Send(c, g.Finish());
            }
            return;
        }
        case wire::kPeerKey: {
            const UserId user = r.U64();
            if (!r.AtEnd()) return;
            // Asking for one's own key gets the same answer as asking for a user who is not logged
            // in.
            if (Client* peer = user != me ? ClientOf(user) : nullptr) {
                c.vouched.insert(user);
                talked.insert({std::min(me, user), std::max(me, user)});  // each hears if the other goes
                Send(c, KeyReport(*peer));
                // The peer learns of the asker too, so that the asker's first
                // datagrams on the direct path find it ready.
                if (peer->vouched.insert(me).second) Send(*peer, KeyReport(c));
            } else {
                wire::Writer g(wire::kPeerGone, 0);
                g.U64(user);
                g.U8(kP2PDestinationNotLoggedIn);
                Send(c, g.Finish());
            }
            return;
        }
        case wire::kOverlay:
        case wire::kKeepAlive:
            return;
        default:
            ++badMessages;
            c.closing = true;  // a client that speaks another protocol
            return;
    }
    Send(c, w.Finish());
}

void HubServer::Impl::Admin() {
    const int fd = accept4(adminFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        if (NoRoomToAccept(errno)) RestListener(&adminRestsUntil, errno);
        return;
    }
    // One command a connection; the admin is a local tool, a short wait is fine.
    pollfd p{fd, POLLIN, 0};
    std::string line;
    char buf[512];
    // The whole hub stands still during this loop. It ends at a newline, at 4096 bytes or more, at
    // the end of the stream, or after a second with nothing new.
    while (line.find('\n') == std::string::npos && line.size() < 4096 && poll(&p, 1, 1000) > 0) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    // Without a newline, find gives npos and substr takes the whole text, so a command ended by
    // closing the sending side is run too.
    const std::string reply = AdminCommand(line.substr(0, line.find('\n')));
    (void)!write(fd, reply.data(), reply.size());
    close(fd);
}

// Splits the line at white space into a command and its arguments and returns the reply as text.
// It runs on the loop's own thread, so it may use the world and the clients directly.
std::string HubServer::Impl::AdminCommand(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    std::ostringstream out;
    // "seed stat|board|rows ...": test data for the hub's tables (the three
    // seeds below also answer by their own names).
    if (cmd == "seed") {
        in >> cmd;
        // The second word has become the command, so "seed stat ann wins 3" goes on to the same
        // branch as "stat ann wins 3".
        if (cmd != "stat" && cmd != "board" && cmd != "rows") return "unknown seed\n";
    }
    const auto userArg = [&](const std::string& s) -> UserId {
        // A name wins over a number: "42" is looked up as a name first and taken as id 42 only
        // when no user is called that.
        if (UserId u = world.FindUser(s)) return u;
        return static_cast<UserId>(std::strtoull(s.c_str(), nullptr, 10));
    };
    if (cmd == "list") {
        for (const auto& [id, l] : world.Lobbies())
            out << id << " owner " << l.owner << " members " << l.members.size() << " type "
                << static_cast<int>(l.type) << "\n";
    } else if (cmd == "invite") {
        std::string from, to;
        LobbyId lobby = 0;
        in >> from >> to >> lobby;
        wire::Writer w(wire::kJoinRequested, 0);
        w.U64(lobby);
        w.U64(userArg(from));
        // The invitation goes to a connected user at once and is not kept for one who is away.
        const UserId target = userArg(to);
        out << (ClientOf(target) ? "ok\n" : "no such user\n");
        SendTo(target, w.Finish());
    } else if (cmd == "friend") {
        std::string a, b;
        in >> a >> b;
        world.MakeFriends(userArg(a), userArg(b));
        out << "ok\n";
    } else if (cmd == "drop-user") {
        std::string a;
        in >> a;
        Client* c = ClientOf(userArg(a));
        // This just marks the client. The Reap at the end of the turn closes the socket and runs
        // Gone, as for a lost connection.
        if (c) c->closing = true;
        out << (c ? "ok\n" : "no such user\n");
    } else if (cmd == "dump") {
        // connections counts those accepted since the start, clients those held now.
        out << "{\"connections\":" << connections << ",\"clients\":" << clients.size() << ",\"lobbies\":" << world.Lobbies().size()
            << ",\"refused_logins\":" << refusedLogins << ",\"bad_messages\":" << badMessages << ",\"key\":\""
            << ToHex(key.pub.data(), key.pub.size()) << "\",\"boards\":{";
        // Each board's rows in rank order: "user:score".
        bool firstBoard = true;
        world.ForEachBoard([&](const std::string& name, const std::vector<BoardRow>& rows) {
            out << (firstBoard ? "" : ",") << "\"" << name << "\":[";
            firstBoard = false;
            for (size_t i = 0; i < rows.size(); ++i)
                out << (i ? "," : "") << "\"" << world.NameOf(rows[i].user) << ":" << rows[i].score << "\"";
            out << "]";
        });
        out << "}}\n";
    } else if (cmd == "stat") {
        // A seed: "stat <user> <name> <value>" (the user is made when new).
        std::string user, name;
        int32_t value = 0;
        in >> user >> name >> value;
        // A missing word or a value that is not an int puts the stream in its failed state, so no
        // user is made for a broken command.
        const UserId u = in ? world.AddUser(user) : 0;
        out << (u && world.SetStat(u, name, value) ? "ok\n" : "bad stat\n");
    } else if (cmd == "board") {
        std::string name;
        in >> name;
        out << (in && world.FindOrCreateBoard(name, BoardSort::kDescending, BoardDisplay::kNumeric) ? "ok\n"
                                                                                                : "bad board\n");
    } else if (cmd == "rows") {
        // A seed: "rows <board> <prefix> <count>": users prefix0.. ranked by
        // falling scores, with details {i, 2i}.
        std::string name, prefix;
        int count = 0;
        in >> name >> prefix >> count;
        // A count outside 1 to 1000 leaves b at 0 without making the board, and the loop's own
        // test of b then adds no users.
        const BoardHandle b =
            in && count > 0 && count <= 1000 ? world.FindOrCreateBoard(name, BoardSort::kDescending, BoardDisplay::kNumeric) : 0;
        for (int i = 0; b && i < count; ++i) {
            const UserId u = world.AddUser(prefix + std::to_string(i));
            const int32_t details[2] = {i, 2 * i};
            // Player 0 gets 1000 with details {0, 0} and player 3 gets 997 with {3, 6}. The limit
            // of 1000 rows keeps the last score at 1 or more.
            if (u) world.Upload(u, b, BoardUpload::kKeepBest, 1000 - i, details, 2);
        }
        out << (b ? "ok\n" : "bad rows\n");
    } else {
        out << "unknown command\n";
    }
    return out.str();
}

// The other end of the admin socket: sends one line and reads until the hub closes the connection,
// which is how a reply ends. A failed connection gives an empty string, and so does a command with
// nothing to say, such as list without lobbies. After 5 s without a byte it returns what has come
// so far.
std::string HubAdminCommand(const std::string& socketPath, const std::string& command) {
    sockaddr_un u{};
    u.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof u.sun_path) return {};
    std::memcpy(u.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return {};
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&u), sizeof u) == 0) {
        const std::string line = command + "\n";
        if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
            char buf[4096];
            pollfd p{fd, POLLIN, 0};
            while (poll(&p, 1, 5000) > 0) {
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0) break;
                reply.append(buf, static_cast<size_t>(n));
            }
        }
    }
    close(fd);
    return reply;
}

// Impl is built with default options and a fresh key; the real options follow, and Open may
// replace the key with the stored one.
HubServer::HubServer(HubOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->Configure();
}
// Defined here because unique_ptr needs the complete Impl to delete it.
HubServer::~HubServer() = default;
bool HubServer::Open(std::string* error) { return impl_->Open(error); }
uint16_t HubServer::Port() const { return impl_->port; }
std::string HubServer::PublicKeyHex() const { return ToHex(impl_->key.pub.data(), impl_->key.pub.size()); }
void HubServer::Run() {
    impl_->Run();
    // The admin's drop and the time limit end connections like a lost process.
    for (Client& c : impl_->clients) c.closing = true;
    // All clients were marked beforehand, so the notices Gone makes find no receiver; what this
    // does is close the sockets and drop the users from the world.
    impl_->Reap();
}
// Feeds bytes to the message handler as though a logged-in client had sent them, with no socket
// behind it: fd stays -1 and ReadFrom is told not to read. A pass serves up to 64 messages. The
// loop ends when the buffer is empty, the client is closing, or a pass takes nothing, as with an
// unfinished message at the end.
void HubServer::Serve(const uint8_t* data, size_t size) {
    Impl& h = *impl_;
    Client c;
    c.user = h.world.AddUser("serve");  // past the login, so every request is reachable
    c.in.assign(data, data + size);
    h.clients.push_back(std::move(c));
    // Nothing is erased before the Reap below, so this index keeps naming the client.
    const size_t me = h.clients.size() - 1;
    while (!h.clients[me].closing && !h.clients[me].in.empty()) {
        const size_t before = h.clients[me].in.size();
        h.ReadFrom(h.clients[me], false);
        if (h.clients[me].in.size() == before) break;
    }
    h.clients[me].closing = true;
    h.clients[me].fd = -1;
    h.Reap();
}

// The flag is set before the byte is written, so a loop woken by the pipe finds it set. Without
// the byte, poll could sleep on for up to 200 ms. Before Open there is no pipe, and setting the
// flag is enough, since Run tests it before its first turn.
void HubServer::Stop() {
    impl_->stop = true;
    if (impl_->wake[1] >= 0) (void)!write(impl_->wake[1], "x", 1);
}

}  // namespace plat::store
