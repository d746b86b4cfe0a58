#pragma once

#include <string>

namespace simtest {

// A veth pair whose two ends both stay in the test's private namespace. Packets between two
// local addresses are normally dropped as martians, so both ends accept local sources.
class VethPair {
public:
    VethPair(std::string first, std::string second);
    ~VethPair();
    VethPair(const VethPair&) = delete;
    VethPair& operator=(const VethPair&) = delete;

    bool ready() const { return ready_; }
    bool addAddress(const std::string& end, const std::string& cidr);
    bool removeAddress(const std::string& end, const std::string& cidr);

private:
    std::string first_;
    std::string second_;
    bool ready_ = false;
};

}  // namespace simtest
