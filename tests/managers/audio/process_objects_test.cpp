// The once-per-process question whether the audio server lists capturing processes.
#include "managers/audio/process_objects.hpp"
#include "manager_fixture.hpp"

namespace {

using namespace manager_test;

TEST_F(ManagerTest, TheProcessListProbeAsksTheHostOnceAndKeepsTheAnswer) {
  struct Row {
    const char* name;
    bool supported;
    bool fails;
    bool expected;
  };
  const std::vector<Row> rows = {
      {"supported", true, false, true},
      {"not supported", false, false, false},
      {"the question fails", true, true, false},
  };
  for (const auto& row : rows) {
    host.set_lists_audio_processes(row.supported);
    // A failed question counts as not supported, and that answer is kept too.
    if (row.fails) calls.fail("audio.lists_audio_processes", utils::Error{"backend", "gone"});
    // A new probe for each row, since a probe keeps its first answer.
    managers::audio::ProcessObjectsProbe probe;
    // The recorded calls add up over the rows, so each row measures from its own start.
    const auto asked = count("lists_audio_processes");
    EXPECT_EQ(probe.get(host), row.expected) << row.name;
    // The host now answers the opposite, so asking again would show in the first two rows. In the
    // failing row a new answer would be false as well, and the call count is what proves it was
    // not asked.
    host.set_lists_audio_processes(!row.supported);
    calls.clear_failure("audio.lists_audio_processes");
    EXPECT_EQ(probe.get(host), row.expected) << row.name;  // computed once
    EXPECT_EQ(count("lists_audio_processes"), asked + 1) << row.name;
  }
}

}  // namespace
