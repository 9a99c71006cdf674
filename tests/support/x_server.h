#pragma once
// An X server of a test's own (Xvfb, on a display number it picks itself),
// for what no test may do to the shared display: take it away under a game,
// or refuse a game's connection.

#include "support/child_process.h"

#include <memory>
#include <string>
#include <vector>

class PrivateXServer {
public:
    // EXTRA: further arguments to Xvfb (an -auth file, say).
    explicit PrivateXServer(const std::vector<std::string>& extra = {});
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Empty when the server did not start; else ":N".
    const std::string& name() const { return display; }
    bool running();
    // Ends the server as a session's end does: every client's connection
    // closes. True once it has ended.
    bool stop();

private:
    std::unique_ptr<ChildProcess> server;
    std::string display;
};
