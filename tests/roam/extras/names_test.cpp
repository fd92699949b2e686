// Which breed ids and strip file names the extras store accepts from a page.
#include <string>

#include <gtest/gtest.h>

#include "roam/extras/names.hpp"

namespace {

TEST(ExtrasNames, BreedIdsAreBareLowerCaseWords) {
  struct Row {
    std::string id;
    bool accepted;
  };
  const Row rows[] = {{"orange", true},     {std::string(32, 'a'), true}, {"", false},     {std::string(33, 'a'), false},
                      {"Orange", false},    {"real-orange", false},       {"pug2", false}, {"a/b", false},
                      {std::string("orange\0x", 8), false}, {"..", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(roam::extras::is_breed_id(row.id), row.accepted);
  }
}

TEST(ExtrasNames, StripFileNamesFollowTheBreedsGrammar) {
  struct Row {
    std::string name;
    bool accepted;
  };
  // "orange-" and "~yawn.webp" around a pose of `letters` letters.
  auto long_name = [](std::size_t letters) { return "orange-" + std::string(letters, 's') + "~yawn.webp"; };
  const Row rows[] = {
      {"orange-sit~yawn.webp", true},       {"orange-walk~chibi.webp", true},   {"orange-sit~blep~chibi.webp", true},
      {"orange-sit.webp", false},           {"orange-sit~a~b.webp", false},     {"orange-sit~~x.webp", false},
      {"orange-sit~Yawn.webp", false},      {"orange-sit~yawn.png", false},     {"orangex-sit~yawn.webp", false},
      {"golden-sit~yawn.webp", false},      {"orange-sit~yawn.webp.part", false}, {"orange-.webp", false},
      {"orangesit~yawn.webp", false},       {"orange-sit~yawn~chibi~chibi.webp", false}, {".done", false},
      {"orange-sit~yawn.webp.0123456789abcdef.part", false}, {"orange-~yawn.webp", false},
      {"orange-sit~yawn~.webp", false},     {"orange-../x~y.webp", false},
      // Longer names would fail at the file system only after the request went out.
      {long_name(111), true},               {long_name(112), false},            {long_name(297), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(roam::extras::valid_file("orange", row.name), row.accepted);
  }
}

}  // namespace
