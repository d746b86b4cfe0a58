#include "src/LineReader.h"
#include "unit_simulator/CommandInterpreter.h"
#include "unit_simulator/ProgramOptions.h"
#include "unit_simulator/Unit.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <vector>

namespace {

// SIGTERM and SIGINT are blocked in every thread (units inherit the mask) and read from a
// signalfd by the main loop, so no handler runs on some unit thread behind its back.
int blockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // A shell starting us in the background sets SIGINT to ignored, which would discard it
    // before the signalfd sees it.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

int run(const sim::ProgramOptions& options, int stopSignals) {
    std::vector<std::unique_ptr<sim::Unit>> units;
    std::vector<sim::Unit*> controlled;
    for (const auto& config : options.units) {
        units.push_back(std::make_unique<sim::Unit>(config));
        controlled.push_back(units.back().get());
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        try {
            units[i]->start();
        } catch (const std::exception& error) {
            std::cerr << "orvalith-unit-sim: unit " << i << " (" << options.units[i].address
                      << ") failed to start: " << error.what() << '\n';
            return 1;
        }
        std::cerr << "unit " << i << " " << options.units[i].address << " http=" << units[i]->httpPort()
                  << " data=" << options.units[i].dataPort << " serial=" << options.units[i].serial << '\n';
    }
    std::cout << "ready" << std::endl;

    sim::CommandInterpreter interpreter(controlled);
    sim::LineReader input(STDIN_FILENO);
    std::string line;
    for (;;) {
        pollfd entries[2] = {{stopSignals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(entries, options.readCommands ? 2 : 1, 100) <= 0) continue;
        if (entries[0].revents & POLLIN) break;
        // Every complete line that arrived is handled before polling again.
        auto status = input.next(line, 0);
        for (; status == sim::LineReader::Status::Line; status = input.next(line, 0)) {
            const auto outcome = interpreter.execute(line);
            for (const auto& text : outcome.lines) std::cout << text << '\n';
            std::cout.flush();
            if (outcome.quit) return 0;
        }
        if (status == sim::LineReader::Status::Closed) break;
    }
    return 0;  // units stop in their destructors
}

}  // namespace

int main(int argc, char** argv) {
    const int stopSignals = blockStopSignals();
    if (stopSignals < 0) {
        std::cerr << "orvalith-unit-sim: signalfd failed\n";
        return 1;
    }
    sim::ProgramOptions options;
    try {
        options = sim::parseProgramOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "orvalith-unit-sim: " << error.what() << '\n' << sim::usageText();
        return 2;
    }
    if (options.help) {
        std::cout << sim::usageText() << sim::CommandInterpreter::helpText() << '\n';
        return 0;
    }
    return run(options, stopSignals);
}
