// The level file's numbers that size allocations are checked against their ranges: a value past
// them is one error line naming file, node and field, not an exhausted memory.
#include <fstream>
#include <sstream>

#include "engine/core/data_file.h"
#include "engine/fluid_scene/fluid_collider2d.h"
#include "level_fixture.h"

namespace game::testing {
namespace {

TEST_F(LevelTest, SizingFieldsOutOfRangeAreOneErrorLine) {
    jd::RegisterFluidSceneTypes();
    std::ifstream in(jd::AssetPath("levels/level_01.json"));
    std::stringstream text;
    text << in.rdbuf();
    const std::string level = text.str();
    struct Case {
        const char* field;
        const char* value;
        const char* error;  // the end of the line
    } cases[] = {
        {"\"capacity\": 380", "\"capacity\": 100000000", "field 'capacity': must be from 0 to 100000, got 100000000"},
        {"\"resolutionX\": 26", "\"resolutionX\": 100000", "field 'resolutionX': must be from 1 to 256, got 100000"},
        {"\"resolutionY\": 16", "\"resolutionY\": 0", "field 'resolutionY': must be from 1 to 256, got 0"},
        {"\"segmentCount\": 28", "\"segmentCount\": 50000000", "field 'segmentCount': must be from 3 to 1024, got 50000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::string bad = level;
        const size_t at = bad.find(c.field);
        ASSERT_NE(at, std::string::npos);
        bad.replace(at, std::string(c.field).size(), c.value);
        jd::Scene other;
        jd::LogCapture log;
        EXPECT_FALSE(jd::LoadSceneJson(other, bad, "level_01.json"));
        ASSERT_EQ(log.ErrorCount(), 1);
        const std::string& line = log.Lines()[0].text;
        EXPECT_EQ(line.rfind("level_01.json: node '", 0), 0u) << line;
        EXPECT_TRUE(line.ends_with(c.error)) << line;
        EXPECT_EQ(other.RootCount(), 0u);
    }
}

}  // namespace
}  // namespace game::testing
