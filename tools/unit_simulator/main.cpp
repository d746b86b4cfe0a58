#include "src/LineReader.h"
#include "unit_simulator/CommandInterpreter.h"
#include "unit_simulator/ProgramOptions.h"
#include "unit_simulator/Unit.h"

#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <vector>

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int) { stopSignal = 1; }

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a signal must cut the stdin poll short
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int run(const sim::ProgramOptions& options) {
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
    while (!stopSignal) {
        const auto status = input.next(line, 100);
        if (status == sim::LineReader::Status::Closed) break;
        if (status == sim::LineReader::Status::Idle) continue;
        const auto outcome = interpreter.execute(line);
        for (const auto& text : outcome.lines) std::cout << text << '\n';
        std::cout.flush();
        if (outcome.quit) break;
    }
    return 0;  // units stop in their destructors
}

}  // namespace

int main(int argc, char** argv) {
    installSignalHandlers();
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
    return run(options);
}
