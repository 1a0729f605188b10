#pragma once
// A test of the program's own code starts as the program does: a fresh machine with the
// headless host attached, and every variable of the program at its start value.
#include <gtest/gtest.h>

#include "support/test_host.hpp"

namespace testing_host {

// Every module-level variable of the program (shell, menus, article buffers, reader,
// picture action, sound module) back to the value it has when the program starts. The
// sound module's exit hook (registerExit) is left as the test set it.
void reset_program_state();
// The sound module's part of it, for tests that link the sound module alone.
void reset_sound_state();

// The fixture for tests of program code; `HostT` is TestHost or a test's own kind of it.
template <class HostT = TestHost> struct ProgramTestWith : ::testing::Test {
    HostT host;
    ProgramTestWith() { reset_program_state(); }
};
using ProgramTest = ProgramTestWith<TestHost>;

}  // namespace testing_host
