/*
 * Starts an Xvfb process, waits for the display number it prints, and merges any resources into it
 * with xrdb. The display name is set only as the last step, so an early return leaves it empty
 * with the reason in trouble. Later calls and the destructor work on that same child process.
 */
#include "support/x_server.h"

#include "support/waiting.h"

PrivateXServer::PrivateXServer(const XServerOptions& options) {
    Launch launch;
    launch.program = "Xvfb";
    // It writes the display number it picked to its standard output.
    // -noreset: the server would forget the resources as soon as xrdb, its
    // only client yet, disconnects.
    launch.args = {"-displayfd", "1", "-screen", "0",
                   std::to_string(options.screen.w) + "x" + std::to_string(options.screen.h) + "x24",
                   "-nolisten", "tcp", "-noreset"};
    if (options.dpi > 0)
        launch.args.insert(launch.args.end(), {"-dpi", std::to_string(options.dpi)});
    launch.args.insert(launch.args.end(), options.extra.begin(), options.extra.end());
    server = std::make_unique<ChildProcess>(launch);
    std::string number;
    // The newline shows the number is complete: display 12 read halfway would be 1. A server that
    // exits early ends the wait too.
    waitUntil(milliseconds(10000), [&] {
        const std::string out = server->stdoutText();
        number = out.substr(0, out.find('\n'));
        return out.find('\n') != std::string::npos || server->hasEnded();
    });
    if (number.empty() || server->hasEnded()) {
        trouble = "Xvfb did not report its display: " + server->stderrText();
        return;
    }
    if (!options.resources.empty()) {
        const Environment env = Environment::inherited().set("DISPLAY", ":" + number);
        const std::string& resources = options.resources;
        // The text travels as $0, so the shell expands nothing inside it.
        const CommandResult merged =
            runCommand({"sh", "-c", "printf '%s\\n' \"$0\" | xrdb -merge", resources}, std::chrono::seconds(30), env);
        const CommandResult query = runCommand({"xrdb", "-query"}, std::chrono::seconds(30), env);
        // Looks for the first resource's name only: "Xft.dpi: 192" is sought as "Xft.dpi".
        if (merged.status != 0 || query.out.find(resources.substr(0, resources.find(':'))) == std::string::npos) {
            trouble = "xrdb did not load " + resources + ": " + merged.err + query.err;
            return;
        }
    }
    display = ":" + number;
}

PrivateXServer::~PrivateXServer() { stop(); }

bool PrivateXServer::running() { return !server->hasEnded(); }

bool PrivateXServer::stop() {
    // Killed outright, it would leave its lock files behind.
    server->terminate(milliseconds(5000));
    return server->hasEnded();
}
