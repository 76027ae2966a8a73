// A store hub on 127.0.0.1 (port 0) running on its own thread for the
// length of a benchmark, and its clients, logged in before they are handed
// out. Their keys live in a temporary folder removed with the hub.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "store/Store.h"
#include "store/HubServer.h"
#include "store/HubStore.h"

struct BenchHub {
    BenchHub() {
        plat::store::HubOptions o;
        o.port = 0;
        o.maxSeconds = 600;
        o.maxPerAddress = 0;  // every client comes from this machine
        server = std::make_unique<plat::store::HubServer>(o);
        server->Open(nullptr);
        thread = std::thread([this] { server->Run(); });
    }
    ~BenchHub() {
        server->Stop();
        thread.join();
        std::error_code ec;
        std::filesystem::remove_all(keys, ec);
    }
    BenchHub(const BenchHub&) = delete;
    BenchHub& operator=(const BenchHub&) = delete;

    std::unique_ptr<plat::store::StoreBackend> Client(const std::string& name, plat::store::Scope scope) {
        plat::store::HubClientOptions o;
        o.hub = "127.0.0.1:" + std::to_string(server->Port());
        o.user = name;
        o.scope = scope;
        o.keyDir = keys.string();
        auto s = plat::store::CreateHubStore(o);
        s->Start();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!s->HasInterface() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return s;
    }

    std::filesystem::path keys =
        std::filesystem::temp_directory_path() / ("kd10-bench-hub-" + std::to_string(std::random_device{}()));
    std::unique_ptr<plat::store::HubServer> server;
    std::thread thread;
};
