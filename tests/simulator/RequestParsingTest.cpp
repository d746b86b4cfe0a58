/*
 * Checks the simulator's two request parsers against tables of cases: `parseKnobQuery` turns a
 * knob query into id and value pairs, and `parseRequestHead` splits a request line into path and
 * query. Each table is run as a parameterised suite, and the stream operators name each case in
 * the test output.
 */
#include "support/Bytes.h"
#include "unit_simulator/RequestParsing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using sim::KnobPair;

struct KnobQueryCase {
    std::string query;
    std::vector<KnobPair> pairs;
    // True when any part of the query was not understood, even if some pairs were kept.
    bool malformed;
};

// Lets gtest print a case as its quoted query when a check fails.
std::ostream& operator<<(std::ostream& out, const KnobQueryCase& c) { return out << '"' << c.query << '"'; }

class KnobQueryTest : public ::testing::TestWithParam<KnobQueryCase> {};

TEST_P(KnobQueryTest, KeepsUnderstoodPairsAndFlagsTheRest) {
    const auto& expected = GetParam();
    const auto parsed = sim::parseKnobQuery(expected.query);
    EXPECT_EQ(parsed.pairs, expected.pairs);
    EXPECT_EQ(parsed.malformed, expected.malformed);
}

// For example, `a/10/2/5` drops the bad pair `a/10` but keeps `2/5`, and flags the query as
// malformed. Ids run 0 to 7, and leading zeros, signs, exponents and non-finite values are
// rejected.
INSTANTIATE_TEST_SUITE_P(
    Queries, KnobQueryTest,
    ::testing::Values(
        KnobQueryCase{"1/127/3/64.5", {{1, 127}, {3, 64.5}}, false},
        KnobQueryCase{"0/0", {{0, 0}}, false},
        KnobQueryCase{"7/255", {{7, 255}}, false},
        KnobQueryCase{"2/1/2/0.25", {{2, 1}, {2, 0.25}}, false},  // repeats apply in order
        KnobQueryCase{"4/12/", {{4, 12}}, false},                 // one trailing slash is tolerated
        KnobQueryCase{"", {}, true},
        KnobQueryCase{"/", {}, true},
        KnobQueryCase{"1", {}, true},
        KnobQueryCase{"1/127/3", {{1, 127}}, true},  // dangling id dropped
        KnobQueryCase{"8/10", {}, true},             // no knob 8
        KnobQueryCase{"-1/10", {}, true},
        KnobQueryCase{"01/10", {}, true},
        KnobQueryCase{"a/10/2/5", {{2, 5}}, true},
        KnobQueryCase{"1/abc", {}, true},
        KnobQueryCase{"1/12abc", {}, true},
        KnobQueryCase{"1/1e3", {}, true},  // the panel takes plain decimals only
        KnobQueryCase{"1/nan/2/inf", {}, true},
        KnobQueryCase{"1//2/3", {{2, 3}}, true},
        KnobQueryCase{"1/10//", {{1, 10}}, true}));

struct HeadCase {
    std::string request;
    bool valid;
    std::string path;
    std::string query;
};

// Only the first 30 characters are printed, which keeps long requests readable in test output.
std::ostream& operator<<(std::ostream& out, const HeadCase& c) { return out << '"' << c.request.substr(0, 30) << '"'; }

class RequestHeadTest : public ::testing::TestWithParam<HeadCase> {};

TEST_P(RequestHeadTest, SplitsTargetIntoPathAndQuery) {
    const auto& expected = GetParam();
    const auto head = sim::parseRequestHead(expected.request);
    ASSERT_EQ(head.has_value(), expected.valid);
    // An invalid head has no path or query to compare.
    if (!head) return;
    EXPECT_EQ(head->path, expected.path);
    EXPECT_EQ(head->query, expected.query);
}

// Only uppercase `GET` with a `/`-rooted target, one space on each side and HTTP/1.0 or 1.1 is
// accepted. A bare LF is accepted as a line ending, and the query starts after the first `?`. A
// zero byte in the target makes the head invalid.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestHeadTest,
    ::testing::Values(
        HeadCase{"GET /dinfo HTTP/1.1\r\nHost: x\r\n\r\n", true, "/dinfo", ""},
        HeadCase{"GET /knob?1/127/3/64.5 HTTP/1.1\r\n\r\n", true, "/knob", "1/127/3/64.5"},
        HeadCase{"GET /knob? HTTP/1.0\n\n", true, "/knob", ""},
        HeadCase{"GET /a?b?c HTTP/1.1\r\n\r\n", true, "/a", "b?c"},
        HeadCase{"GET /dinfo\r\n\r\n", false, "", ""},
        HeadCase{"GET dinfo HTTP/1.1\r\n\r\n", false, "", ""},
        HeadCase{"get /dinfo HTTP/1.1\r\n\r\n", false, "", ""},
        HeadCase{"GET /dinfo HTTP/2.0\r\n\r\n", false, "", ""},
        HeadCase{"GET  /dinfo HTTP/1.1\r\n\r\n", false, "", ""},
        HeadCase{simtest::bytes("GET /di\0nfo HTTP/1.1\r\n\r\n"), false, "", ""},
        HeadCase{"\r\n\r\n", false, "", ""}));

}  // namespace
