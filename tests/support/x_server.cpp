#include "support/x_server.h"

PrivateXServer::PrivateXServer(const std::vector<std::string>& extra) {
    Launch launch;
    launch.program = "Xvfb";
    // It writes the display number it picked to its standard output.
    launch.args = {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"};
    launch.args.insert(launch.args.end(), extra.begin(), extra.end());
    server = std::make_unique<ChildProcess>(launch);
    std::string out;
    waitUntil(milliseconds(10000), [&] {
        out = server->stdoutText();
        return out.find('\n') != std::string::npos || server->hasEnded();
    });
    if (out.find('\n') != std::string::npos && !server->hasEnded())
        display = ":" + out.substr(0, out.find('\n'));
}

PrivateXServer::~PrivateXServer() { stop(); }

bool PrivateXServer::running() { return !server->hasEnded(); }

bool PrivateXServer::stop() {
    // Killed outright, it would leave its lock files behind.
    server->terminate(milliseconds(5000));
    return server->hasEnded();
}
