#include "KnobPanel.h"

#include <stdexcept>
#include <string>

namespace sim {

KnobPanel::KnobPanel(const std::array<double, kKnobCount>& initialValues) {
    for (int id = 0; id < kKnobCount; ++id) knobs_[id].value = initialValues[id];
}

void KnobPanel::checkId(int id) {
    if (id < 0 || id >= kKnobCount) throw std::out_of_range("knob id out of range: " + std::to_string(id));
}

void KnobPanel::apply(const std::vector<KnobPair>& pairs) {
    for (const auto& pair : pairs) checkId(pair.id);
    std::lock_guard<std::mutex> lock(mutex_);
    // A remote value lands even on an overridden knob; the flag only says who touched it last
    // on the hardware, and the stream keeps reporting it until released.
    for (const auto& pair : pairs) knobs_[pair.id].value = pair.value;
}

void KnobPanel::set(int id, double value) {
    checkId(id);
    std::lock_guard<std::mutex> lock(mutex_);
    knobs_[id].value = value;
}

void KnobPanel::overrideKnob(int id, double value) {
    checkId(id);
    std::lock_guard<std::mutex> lock(mutex_);
    knobs_[id].value = value;
    knobs_[id].overridden = true;
}

void KnobPanel::release(int id) {
    checkId(id);
    std::lock_guard<std::mutex> lock(mutex_);
    knobs_[id].overridden = false;
}

KnobPanelSnapshot KnobPanel::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return knobs_;
}

}  // namespace sim
