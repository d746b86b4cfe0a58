#pragma once

#include "unit_simulator/UnitTypes.h"

#include <array>
#include <mutex>
#include <vector>

namespace sim {

// The unit's front panel: what every page, datagram and command reads and writes.
class KnobPanel {
public:
    explicit KnobPanel(const std::array<double, kKnobCount>& initialValues);

    void apply(const std::vector<KnobPair>& pairs);
    void set(int id, double value);
    void overrideKnob(int id, double value);
    void release(int id);
    KnobPanelSnapshot snapshot() const;

private:
    static void checkId(int id);

    mutable std::mutex mutex_;
    KnobPanelSnapshot knobs_{};
};

}  // namespace sim
