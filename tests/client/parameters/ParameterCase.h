// The run of a table of parameter accessor cases (ParameterCaseTypes.h) against the scripted register
// camera under both protocols: the call through a group's accessor list, the register accesses it
// must make in order, the page left selected and the outcome; and the helpers the family run shares.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "CameraModel.h"
#include "EVKException.h"
#include "ParameterCaseTypes.h"
#include "ParameterGroups.h"
#include "support/LinkTestClient.h"
#include "support/Raised.h"
#include "support/RegisterCamera.h"

namespace tamvik::test {

void PrintTo(const ParameterCase& c, std::ostream* os);

void PrintTo(RegisterCamera::Protocol protocol, std::ostream* os);

using Groups = std::vector<std::span<const ParameterAccessor>>;

// The entry of p in the groups' accessor lists.
const ParameterAccessor& accessorOf(const Groups& groups, CAMERA_PARAMETER p);

// The log under the newer protocol, where a page selection sends nothing.
Log withoutPageSelections(const Log& log);

// The page the last selection of the log left, or otherwise.
int pageLeft(const Log& log, int otherwise);

// Registers the log reads, each with the value it must read: the case's own or 0.
CaseRegisters registersRead(const ParameterCase& c);

// The last value the log writes into each register (page selections aside).
CaseRegisters registersWritten(const Log& log);

// Sets the client's window caches, mains frequency and lighting fix as the case asks.
void applyCaches(LinkTestClient& client, const CaseCamera& c);

// Sets the client's record and state as the case asks (the family flags follow the model).
void applyCamera(LinkTestClient& client, const CaseCamera& c);

// Makes the case's call through its accessor entry and checks the outcome and a getter's result.
void checkCall(KestroClient& client, const ParameterAccessor& a, const ParameterCase& c);

using ScriptedParam = std::tuple<RegisterCamera::Protocol, ParameterCase>;

// One case against the scripted camera: the calls, the exact register accesses, the page left
// selected and the trace text.
class ScriptedCaseTest : public RegisterCameraTest, public ::testing::WithParamInterface<ScriptedParam> {
protected:
    ScriptedCaseTest() : RegisterCameraTest(std::get<0>(GetParam())) {}

    void run(const Groups& groups);
};

std::string scriptedName(const ::testing::TestParamInfo<ScriptedParam>& info);

// Every case of the table under the newer protocol, then every case under the older one.
std::vector<ScriptedParam> scriptedParams(const std::vector<ParameterCase>& table);

// Runs a table under both protocols.
#define TAMVIK_SCRIPTED_CASES(Fixture, table)                                                                \
    INSTANTIATE_TEST_SUITE_P(Cases, Fixture, ::testing::ValuesIn(::tamvik::test::scriptedParams(table)),     \
                             ::tamvik::test::scriptedName)

} // namespace tamvik::test
