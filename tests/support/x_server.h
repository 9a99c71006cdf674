#pragma once
// An X server of a test's own (Xvfb, on a display number it picks itself),
// for what no test may do to the shared display: give it another size or
// scale, take it away under a game, or refuse a game's connection.

#include "support/child_process.h"
#include "support/image.h"

#include <memory>
#include <string>
#include <vector>

struct XServerOptions {
    Size screen{800, 600};
    int dpi = 0;            // 0: Xvfb's own
    std::string resources;  // merged with xrdb, as a desktop session loads Xft.dpi
    std::vector<std::string> extra;  // further arguments to Xvfb (an -auth file, say)
};

class PrivateXServer {
public:
    explicit PrivateXServer(const XServerOptions& options = {});
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Empty when it did not start or took no resources: problem() says why.
    const std::string& name() const { return display; }
    const std::string& problem() const { return trouble; }
    bool running();
    // Ends the server as a session's end does: every client's connection
    // closes. True once it has ended.
    bool stop();

private:
    std::unique_ptr<ChildProcess> server;
    std::string display;
    std::string trouble;
};
