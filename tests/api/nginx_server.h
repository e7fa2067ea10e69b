// The loopback nginx of the API tests. Natively each test process starts its own through
// tools/api/nginx-test-server.sh in a fresh temp folder; under wine the ctest fixture has started
// one already and RUVELO_API_NGINX_DIR names its folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#ifdef RUVELO_API_NGINX_SCRIPT
#include <unistd.h>
#endif

namespace ruvelo::test {

class TNginxServer {
public:
    TNginxServer() {
        if (const char* shared = std::getenv("RUVELO_API_NGINX_DIR")) {
            FDir = shared;
        } else {
#ifdef RUVELO_API_NGINX_SCRIPT
            FDir = std::filesystem::temp_directory_path() /
                   ("ruvelo-api-nginx-" + std::to_string(::getpid()));
            std::filesystem::create_directories(FDir);
            const std::string command =
                std::string(RUVELO_API_NGINX_SCRIPT) + " start '" + FDir.string() + "'";
            if (std::system(command.c_str()) != 0) {
                ADD_FAILURE() << "nginx did not start: " << command;
                return;
            }
            FOwned = true;
#else
            ADD_FAILURE() << "RUVELO_API_NGINX_DIR is not set: the nginx fixture did not run";
            return;
#endif
        }
        std::ifstream ports(FDir / "ports");
        ports >> FHttp >> FHttps >> FWrongHost;
        if (!ports) ADD_FAILURE() << "no ports file in " << FDir.string();
    }
    TNginxServer(const TNginxServer&) = delete;
    TNginxServer& operator=(const TNginxServer&) = delete;
    ~TNginxServer() {
#ifdef RUVELO_API_NGINX_SCRIPT
        if (FOwned) {
            const std::string command =
                std::string(RUVELO_API_NGINX_SCRIPT) + " stop '" + FDir.string() + "'";
            [[maybe_unused]] const int rc = std::system(command.c_str());
            std::error_code ignored;
            std::filesystem::remove_all(FDir, ignored);
        }
#endif
    }

    std::string Http(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(FHttp) + path;
    }
    std::string Https(const std::string& path) const {
        return "https://localhost:" + std::to_string(FHttps) + path;
    }
    // Served with a certificate for another host name.
    std::string WrongHost(const std::string& path) const {
        return "https://localhost:" + std::to_string(FWrongHost) + path;
    }
    std::filesystem::path Html(const std::string& name) const { return FDir / "html" / name; }

private:
    std::filesystem::path FDir;
    bool FOwned = false;
    int FHttp = 0;
    int FHttps = 0;
    int FWrongHost = 0;
};

// A test suite sharing one nginx for all its cases (starting one takes about a second).
class TNginxSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FServer = std::make_unique<TNginxServer>(); }
    static void TearDownTestSuite() { FServer.reset(); }
    static const TNginxServer& Server() { return *FServer; }

private:
    static inline std::unique_ptr<TNginxServer> FServer;
};

}  // namespace ruvelo::test
