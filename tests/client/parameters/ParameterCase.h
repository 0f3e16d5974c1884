// The run of a table of parameter accessor cases (ParameterCaseTypes.h) against the scripted register
// camera under both protocols: the call through the client's accessor maps, the register accesses it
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
#include "ParameterAccessors.h"
#include "ParameterCaseTypes.h"
#include "support/LinkTestClient.h"
#include "support/Raised.h"
#include "support/RegisterCamera.h"

namespace tamvik::test {

void PrintTo(const ParameterCase& c, std::ostream* os);

void PrintTo(RegisterCamera::Protocol protocol, std::ostream* os);

// The entries of p in the client's accessor maps, as a call by number reaches them (null where a map
// has none).
ParameterAccessor accessorOf(const KestroClient& client, CAMERA_PARAMETER p);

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

// Makes the case's call through the client's map entry of its parameter and checks the outcome and
// a getter's result.
void checkCall(KestroClient& client, const ParameterCase& c);

using ScriptedParam = std::tuple<RegisterCamera::Protocol, ParameterCase>;

// One case against the scripted camera: the calls, the exact register accesses, the page left
// selected and the trace text.
class ScriptedCaseTest : public RegisterCameraTest, public ::testing::WithParamInterface<ScriptedParam> {
protected:
    ScriptedCaseTest() : RegisterCameraTest(std::get<0>(GetParam())) {}

    void run();
};

std::string scriptedName(const ::testing::TestParamInfo<ScriptedParam>& info);

// Every case of the table under the newer protocol, then every case under the older one.
std::vector<ScriptedParam> scriptedParams(const std::vector<ParameterCase>& table);

// Runs a table under both protocols.
#define TAMVIK_SCRIPTED_CASES(Fixture, table)                                                                \
    INSTANTIATE_TEST_SUITE_P(Cases, Fixture, ::testing::ValuesIn(::tamvik::test::scriptedParams(table)),     \
                             ::tamvik::test::scriptedName)

} // namespace tamvik::test
